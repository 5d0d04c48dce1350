#include "api/protocol/lorawan/lorawan.h"

#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/engine.h"
#include "api/wire/text.h"
#include "core/types/data_rate.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

namespace {
constexpr std::string_view kFile = "api/protocol/lorawan/lorawan.proto";
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthLorawan,
                                 .int_overflow = &ErrIntOverflowLorawan,
                                 .file = kFile};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

namespace lorawan = protocol::lorawan;
using lorawan::kPackage;

template <>
struct SchemaOf<lorawan::Metadata> {
  using M = lorawan::Metadata;
  static constexpr auto kValue = MakeSchema<M>(
      "Metadata",
      kPackage,
      Enum(11, "Modulation", &M::Modulation, lorawan::kModulationValues, "lorawan.Modulation"),
      Text(12, "DataRate", &M::DataRate),
      Uint32(13, "BitRate", &M::BitRate),
      Text(14, "CodingRate", &M::CodingRate),
      Uint32(15, "FCnt", &M::FCnt),
      Enum(16,
           "FrequencyPlan",
           &M::FrequencyPlan,
           lorawan::kFrequencyPlanValues,
           "lorawan.FrequencyPlan"));
};

template <>
struct SchemaOf<lorawan::TxConfiguration> {
  using M = lorawan::TxConfiguration;
  static constexpr auto kValue = MakeSchema<M>(
      "TxConfiguration",
      kPackage,
      Enum(11, "Modulation", &M::Modulation, lorawan::kModulationValues, "lorawan.Modulation"),
      Text(12, "DataRate", &M::DataRate),
      Uint32(13, "BitRate", &M::BitRate),
      Text(14, "CodingRate", &M::CodingRate),
      Uint32(15, "FCnt", &M::FCnt));
};

template <>
struct SchemaOf<lorawan::CFList> {
  using M = lorawan::CFList;
  static constexpr auto kValue =
      MakeSchema<M>("CFList", kPackage, PackedUint32(1, "Freq", &M::Freq));
};

template <>
struct SchemaOf<lorawan::ActivationMetadata> {
  using M = lorawan::ActivationMetadata;
  static constexpr auto kValue = MakeSchema<M>("ActivationMetadata",
                                               kPackage,
                                               Fixed(1, "AppEUI", &M::AppEUI),
                                               Fixed(2, "DevEUI", &M::DevEUI),
                                               OptionalFixed(3, "DevAddr", &M::DevAddr),
                                               OptionalFixed(4, "NwkSKey", &M::NwkSKey),
                                               Uint32(11, "Rx1DROffset", &M::Rx1DROffset),
                                               Uint32(12, "Rx2DR", &M::Rx2DR),
                                               Uint32(13, "RxDelay", &M::RxDelay),
                                               OptionalMessage(14, "CFList", &M::CFList),
                                               Enum(15,
                                                    "FrequencyPlan",
                                                    &M::FrequencyPlan,
                                                    lorawan::kFrequencyPlanValues,
                                                    "lorawan.FrequencyPlan"));
};

template <>
struct SchemaOf<lorawan::MHDR> {
  using M = lorawan::MHDR;
  static constexpr auto kValue =
      MakeSchema<M>("MHDR",
                    kPackage,
                    Enum(1, "MType", &M::MType, lorawan::kMTypeValues, "lorawan.MType"),
                    Enum(2, "Major", &M::Major, lorawan::kMajorValues, "lorawan.Major"));
};

template <>
struct SchemaOf<lorawan::FCtrl> {
  using M = lorawan::FCtrl;
  static constexpr auto kValue = MakeSchema<M>("FCtrl",
                                               kPackage,
                                               Bool(1, "ADR", &M::ADR),
                                               Bool(2, "ADRAckReq", &M::ADRAckReq),
                                               Bool(3, "Ack", &M::Ack),
                                               Bool(4, "FPending", &M::FPending));
};

template <>
struct SchemaOf<lorawan::MACCommand> {
  using M = lorawan::MACCommand;
  static constexpr auto kValue = MakeSchema<M>(
      "MACCommand", kPackage, Uint32(1, "CID", &M::CID), Bytes(2, "Payload", &M::Payload));
};

// FOpts elements print in the plain record form, "[{3 [1 2]}]".
template <>
struct SchemaOf<lorawan::FHDR> {
  using M = lorawan::FHDR;
  static constexpr auto kValue = MakeSchema<M>("FHDR",
                                               kPackage,
                                               Fixed(1, "DevAddr", &M::DevAddr),
                                               Embedded(2, "FCtrl", &M::FCtrl),
                                               Uint32(3, "FCnt", &M::FCnt),
                                               RepeatedRecord(4, "FOpts", &M::FOpts));
};

template <>
struct SchemaOf<lorawan::MACPayload> {
  using M = lorawan::MACPayload;
  static constexpr auto kValue = MakeSchema<M>("MACPayload",
                                               kPackage,
                                               Embedded(1, "FHDR", &M::FHDR),
                                               Int32(2, "FPort", &M::FPort),
                                               Bytes(3, "FRMPayload", &M::FRMPayload));
};

template <>
struct SchemaOf<lorawan::JoinRequestPayload> {
  using M = lorawan::JoinRequestPayload;
  static constexpr auto kValue = MakeSchema<M>("JoinRequestPayload",
                                               kPackage,
                                               Fixed(1, "AppEUI", &M::AppEUI),
                                               Fixed(2, "DevEUI", &M::DevEUI),
                                               Fixed(3, "DevNonce", &M::DevNonce));
};

template <>
struct SchemaOf<lorawan::DLSettings> {
  using M = lorawan::DLSettings;
  static constexpr auto kValue = MakeSchema<M>("DLSettings",
                                               kPackage,
                                               Uint32(1, "Rx1DROffset", &M::Rx1DROffset),
                                               Uint32(2, "Rx2DR", &M::Rx2DR));
};

template <>
struct SchemaOf<lorawan::JoinAcceptPayload> {
  using M = lorawan::JoinAcceptPayload;
  static constexpr auto kValue = MakeSchema<M>("JoinAcceptPayload",
                                               kPackage,
                                               Bytes(1, "Encrypted", &M::Encrypted),
                                               Fixed(2, "AppNonce", &M::AppNonce),
                                               Fixed(3, "NetID", &M::NetID),
                                               Fixed(4, "DevAddr", &M::DevAddr),
                                               Embedded(5, "DLSettings", &M::DLSettings),
                                               Uint32(6, "RxDelay", &M::RxDelay),
                                               OptionalMessage(7, "CFList", &M::CFList));
};

template <>
struct SchemaOf<lorawan::Message_MACPayload> {
  using M = lorawan::Message_MACPayload;
  static constexpr auto kValue = MakeSchema<M>(
      "Message_MACPayload", kPackage, OptionalMessage(3, "MACPayload", &M::MACPayload));
};

template <>
struct SchemaOf<lorawan::Message_JoinRequestPayload> {
  using M = lorawan::Message_JoinRequestPayload;
  static constexpr auto kValue =
      MakeSchema<M>("Message_JoinRequestPayload",
                    kPackage,
                    OptionalMessage(4, "JoinRequestPayload", &M::JoinRequestPayload));
};

template <>
struct SchemaOf<lorawan::Message_JoinAcceptPayload> {
  using M = lorawan::Message_JoinAcceptPayload;
  static constexpr auto kValue =
      MakeSchema<M>("Message_JoinAcceptPayload",
                    kPackage,
                    OptionalMessage(5, "JoinAcceptPayload", &M::JoinAcceptPayload));
};

template <>
struct SchemaOf<lorawan::Message> {
  using M = lorawan::Message;
  static constexpr auto kValue = MakeSchema<M>("Message",
                                               kPackage,
                                               Embedded(1, "MHDR", &M::MHDR),
                                               Bytes(2, "MIC", &M::MIC),
                                               Oneof("Payload", &M::Payload));
};

template struct Engine<lorawan::Metadata>;
template struct Engine<lorawan::TxConfiguration>;
template struct Engine<lorawan::CFList>;
template struct Engine<lorawan::ActivationMetadata>;
template struct Engine<lorawan::MHDR>;
template struct Engine<lorawan::FCtrl>;
template struct Engine<lorawan::MACCommand>;
template struct Engine<lorawan::FHDR>;
template struct Engine<lorawan::MACPayload>;
template struct Engine<lorawan::JoinRequestPayload>;
template struct Engine<lorawan::DLSettings>;
template struct Engine<lorawan::JoinAcceptPayload>;
template struct Engine<lorawan::Message_MACPayload>;
template struct Engine<lorawan::Message_JoinRequestPayload>;
template struct Engine<lorawan::Message_JoinAcceptPayload>;
template struct Engine<lorawan::Message>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

namespace {

std::string NameOf(std::span<const wire::EnumValue> values, std::int32_t v) {
  for (const wire::EnumValue& e : values) {
    if (e.value == v) return std::string(e.name);
  }
  std::string out;
  wire::AppendDecimal(out, static_cast<std::int64_t>(v));
  return out;
}

// The enumerations' positions among the frame file's top-level enumerations.
wire::DescriptorRef EnumRef(int index) {
  const std::span<const std::uint8_t> file = wire::FileDescriptor(kFile);
  if (file.empty()) Panic("lorawan: a descriptor was asked for before the package's start-up");
  return wire::DescriptorRef{file, {index}};
}

Error InvalidArgument(std::string_view argument, std::string_view reason) {
  return utils::errors::NewErrInvalidArgument(argument, reason);
}

template <class T>
Error CheckRates(const T& m) {
  if (m.Modulation == Modulation::LORA) {
    if (m.DataRate.empty()) return InvalidArgument("DataRate", "can not be empty");
    if (auto rate = core::ParseDataRate(m.DataRate); !rate.ok()) {
      return InvalidArgument("DataRate", rate.error().Text());
    }
  } else if (m.Modulation == Modulation::FSK) {
    if (m.BitRate == 0) return InvalidArgument("BitRate", "can not be empty");
  }
  if (m.CodingRate.empty()) return InvalidArgument("CodingRate", "can not be empty");
  return Error();
}

// The payload message of variant W when the choice holds W, else null.
template <class W, auto Member>
auto* HeldBy(const MessagePayload& payload) {
  const W* w = std::get_if<W>(&payload);
  return w == nullptr ? nullptr : (w->*Member).get();
}

// A missing payload (or one of another variant) is empty; a failing one is reported under its
// variant's name with the inner error's text.
template <class P>
Error CheckPayload(const P* payload, std::string_view name) {
  if (payload == nullptr) return InvalidArgument(name, "can not be empty");
  if (Error err = payload->Validate(); err) return InvalidArgument(name, err.Text());
  return Error();
}

}  // namespace

std::string String(Modulation v) { return NameOf(kModulationValues, static_cast<std::int32_t>(v)); }
std::string String(FrequencyPlan v) {
  return NameOf(kFrequencyPlanValues, static_cast<std::int32_t>(v));
}
std::string String(Major v) { return NameOf(kMajorValues, static_cast<std::int32_t>(v)); }
std::string String(MType v) { return NameOf(kMTypeValues, static_cast<std::int32_t>(v)); }

wire::DescriptorRef EnumDescriptor(Modulation) { return EnumRef(0); }
wire::DescriptorRef EnumDescriptor(FrequencyPlan) { return EnumRef(1); }
wire::DescriptorRef EnumDescriptor(Major) { return EnumRef(2); }
wire::DescriptorRef EnumDescriptor(MType) { return EnumRef(3); }

const MACPayload* GetMACPayload(const Message* m) {
  return m == nullptr ? nullptr
                      : HeldBy<Message_MACPayload, &Message_MACPayload::MACPayload>(m->Payload);
}
const JoinRequestPayload* GetJoinRequestPayload(const Message* m) {
  return m == nullptr
             ? nullptr
             : HeldBy<Message_JoinRequestPayload, &Message_JoinRequestPayload::JoinRequestPayload>(
                   m->Payload);
}
const JoinAcceptPayload* GetJoinAcceptPayload(const Message* m) {
  return m == nullptr
             ? nullptr
             : HeldBy<Message_JoinAcceptPayload, &Message_JoinAcceptPayload::JoinAcceptPayload>(
                   m->Payload);
}

Error Metadata::Validate() const { return CheckRates(*this); }

Error TxConfiguration::Validate() const { return CheckRates(*this); }

Error ActivationMetadata::Validate() const {
  if (AppEUI.IsEmpty()) return InvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return InvalidArgument("DevEUI", "can not be empty");
  if (DevAddr && DevAddr->IsEmpty()) return InvalidArgument("DevAddr", "can not be empty");
  if (NwkSKey && NwkSKey->IsEmpty()) return InvalidArgument("NwkSKey", "can not be empty");
  return Error();
}

Error JoinRequestPayload::Validate() const {
  if (AppEUI.IsEmpty()) return InvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return InvalidArgument("DevEUI", "can not be empty");
  return Error();
}

Error JoinAcceptPayload::Validate() const {
  if (!Encrypted.empty()) return Error();
  if (CFList && CFList->Freq.size() != 5) return InvalidArgument("CfList.Freq", "length must be 5");
  if (DevAddr.IsEmpty()) return InvalidArgument("DevAddr", "can not be empty");
  if (NetID.IsEmpty()) return InvalidArgument("NetID", "can not be empty");
  return Error();
}

Error MACPayload::Validate() const {
  if (FHDR.DevAddr.IsEmpty()) return InvalidArgument("DevAddr", "can not be empty");
  return Error();
}

Error Message::Validate() const {
  if (MHDR.Major != Major::LORAWAN_R1) {
    return InvalidArgument("Major", "invalid value " + lorawan::String(MHDR.Major));
  }
  switch (MHDR.MType) {
    case MType::JOIN_REQUEST:
      return CheckPayload(GetJoinRequestPayload(this), "JoinRequestPayload");
    case MType::JOIN_ACCEPT:
      return CheckPayload(GetJoinAcceptPayload(this), "JoinAcceptPayload");
    case MType::UNCONFIRMED_UP:
    case MType::UNCONFIRMED_DOWN:
    case MType::CONFIRMED_UP:
    case MType::CONFIRMED_DOWN:
      return CheckPayload(GetMACPayload(this), "MACPayload");
  }
  return InvalidArgument("MType", "unknown type " + lorawan::String(MHDR.MType));
}

namespace internal {

void RegisterLorawanFile() {
  wire::Register<Metadata,
                 TxConfiguration,
                 ActivationMetadata,
                 Message,
                 MHDR,
                 MACPayload,
                 FHDR,
                 FCtrl,
                 MACCommand,
                 JoinRequestPayload,
                 JoinAcceptPayload,
                 DLSettings,
                 CFList>();
  wire::RegisterEnum("lorawan.Modulation", kModulationValues);
  wire::RegisterEnum("lorawan.FrequencyPlan", kFrequencyPlanValues);
  wire::RegisterEnum("lorawan.Major", kMajorValues);
  wire::RegisterEnum("lorawan.MType", kMTypeValues);
  wire::RegisterFile(kFile, schema::CompressedDescriptor(kFile));
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
