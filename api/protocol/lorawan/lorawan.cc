/*
 * Ties the frame messages to their wire form, names their enumeration values and validates their
 * contents. The tables give each struct member its field number and kind, and all of them share
 * kPackage for the errors and the file they belong to. RegisterLorawanFile() publishes the message
 * types and enumerations during the package's Init(), which must have run before an enumeration
 * descriptor is asked for. Message::Validate() picks the payload variant by MType and hands over
 * to that payload's own Validate(), whose error comes back wrapped under the variant's name.
 */
#include "api/protocol/lorawan/lorawan.h"

#include "api/protocol/lorawan/init.h"
#include "api/wire/engine.h"
#include "api/wire/text.h"
#include "core/data_rate.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

namespace {
// Holds the addresses of the errors, not their values: the package can then be a compile-time
// constant although Init() fills the errors in later.
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthLorawan,
                                 .int_overflow = &ErrIntOverflowLorawan,
                                 .file = kLorawanFile,
                                 .name = "lorawan"};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

namespace lorawan = protocol::lorawan;
using lorawan::kPackage;

// A field number identifies the member in encoded data, so changing one makes messages already
// encoded unreadable for that field. Members may be renamed only together with the struct.
TREVALON_TABLE(lorawan::Metadata,
               kPackage,
               TREVALON_FIELD(Enum, 11, Modulation),
               TREVALON_FIELD(Text, 12, DataRate),
               TREVALON_FIELD(Uint32, 13, BitRate),
               TREVALON_FIELD(Text, 14, CodingRate),
               TREVALON_FIELD(Uint32, 15, FCnt),
               TREVALON_FIELD(Enum, 16, FrequencyPlan));

// Fields 11 to 15 match Metadata's in number and kind; only FrequencyPlan is absent.
TREVALON_TABLE(lorawan::TxConfiguration,
               kPackage,
               TREVALON_FIELD(Enum, 11, Modulation),
               TREVALON_FIELD(Text, 12, DataRate),
               TREVALON_FIELD(Uint32, 13, BitRate),
               TREVALON_FIELD(Text, 14, CodingRate),
               TREVALON_FIELD(Uint32, 15, FCnt));

// Packed: the frequencies share one tag and one length instead of repeating the tag for each of
// them.
TREVALON_TABLE(lorawan::CFList, kPackage, TREVALON_FIELD(PackedUint32, 1, Freq));

// The EUIs are written even when zero, while DevAddr and NwkSKey are written only when present, so
// a decoder can tell an absent address from a zero one.
TREVALON_TABLE(lorawan::ActivationMetadata,
               kPackage,
               TREVALON_FIELD(Fixed, 1, AppEUI),
               TREVALON_FIELD(Fixed, 2, DevEUI),
               TREVALON_FIELD(OptionalFixed, 3, DevAddr),
               TREVALON_FIELD(OptionalFixed, 4, NwkSKey),
               TREVALON_FIELD(Uint32, 11, Rx1DROffset),
               TREVALON_FIELD(Uint32, 12, Rx2DR),
               TREVALON_FIELD(Uint32, 13, RxDelay),
               TREVALON_FIELD(OptionalMessage, 14, CFList),
               TREVALON_FIELD(Enum, 15, FrequencyPlan));

TREVALON_TABLE(lorawan::MHDR,
               kPackage,
               TREVALON_FIELD(Enum, 1, MType),
               TREVALON_FIELD(Enum, 2, Major));

TREVALON_TABLE(lorawan::FCtrl,
               kPackage,
               TREVALON_FIELD(Bool, 1, ADR),
               TREVALON_FIELD(Bool, 2, ADRAckReq),
               TREVALON_FIELD(Bool, 3, Ack),
               TREVALON_FIELD(Bool, 4, FPending));

TREVALON_TABLE(lorawan::MACCommand,
               kPackage,
               TREVALON_FIELD(Uint32, 1, CID),
               TREVALON_FIELD(Bytes, 2, Payload));

// FOpts elements print in the plain record form, "[{3 [1 2]}]".
TREVALON_TABLE(lorawan::FHDR,
               kPackage,
               TREVALON_FIELD(Fixed, 1, DevAddr),
               TREVALON_FIELD(Embedded, 2, FCtrl),
               TREVALON_FIELD(Uint32, 3, FCnt),
               TREVALON_FIELD(RepeatedRecord, 4, FOpts));

TREVALON_TABLE(lorawan::MACPayload,
               kPackage,
               TREVALON_FIELD(Embedded, 1, FHDR),
               TREVALON_FIELD(Int32, 2, FPort),
               TREVALON_FIELD(Bytes, 3, FRMPayload));

TREVALON_TABLE(lorawan::JoinRequestPayload,
               kPackage,
               TREVALON_FIELD(Fixed, 1, AppEUI),
               TREVALON_FIELD(Fixed, 2, DevEUI),
               TREVALON_FIELD(Fixed, 3, DevNonce));

TREVALON_TABLE(lorawan::DLSettings,
               kPackage,
               TREVALON_FIELD(Uint32, 1, Rx1DROffset),
               TREVALON_FIELD(Uint32, 2, Rx2DR));

TREVALON_TABLE(lorawan::JoinAcceptPayload,
               kPackage,
               TREVALON_FIELD(Bytes, 1, Encrypted),
               TREVALON_FIELD(Fixed, 2, AppNonce),
               TREVALON_FIELD(Fixed, 3, NetID),
               TREVALON_FIELD(Fixed, 4, DevAddr),
               TREVALON_FIELD(Embedded, 5, DLSettings),
               TREVALON_FIELD(Uint32, 6, RxDelay),
               TREVALON_FIELD(OptionalMessage, 7, CFList));

// The numbers 3, 4 and 5 of the three variants continue Message's own 1 and 2, because a oneof's
// fields share the number space of the message around it. A new variant needs a number unused in
// both places.
TREVALON_TABLE(lorawan::Message_MACPayload,
               kPackage,
               TREVALON_FIELD(OptionalMessage, 3, MACPayload));

TREVALON_TABLE(lorawan::Message_JoinRequestPayload,
               kPackage,
               TREVALON_FIELD(OptionalMessage, 4, JoinRequestPayload));

TREVALON_TABLE(lorawan::Message_JoinAcceptPayload,
               kPackage,
               TREVALON_FIELD(OptionalMessage, 5, JoinAcceptPayload));

TREVALON_TABLE(lorawan::Message,
               kPackage,
               TREVALON_FIELD(Embedded, 1, MHDR),
               TREVALON_FIELD(Bytes, 2, MIC),
               TREVALON_ONEOF(Payload));

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

namespace {

// Returns the first entry whose value matches, whatever its position: FrequencyPlan 61 stands
// eighth in its list and gives "AS_920_923", while 9 has no entry and gives "9".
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
  const std::span<const std::uint8_t> file = wire::FileDescriptor(kLorawanFile);
  // An empty descriptor means that Init() has not registered the file yet; stopping here avoids
  // handing out a reference to nothing.
  if (file.empty()) Panic("lorawan: a descriptor was asked for before the package's start-up");
  return wire::DescriptorRef{file, {index}};
}

Error InvalidArgument(std::string_view argument, std::string_view reason) {
  return errors::NewErrInvalidArgument(argument, reason);
}

// One template serves Metadata and TxConfiguration, which have the members used here under the
// same names. A modulation other than LORA and FSK skips the rate checks and needs only a coding
// rate.
template <class T>
Error CheckRates(const T& m) {
  // LORA is the zero value, so a message left at its defaults fails here on DataRate.
  if (m.Modulation == Modulation::LORA) {
    if (m.DataRate.empty()) return InvalidArgument("DataRate", "can not be empty");
    // The parser's own text becomes the reason, still reported under DataRate.
    if (auto rate = core::ParseDataRate(m.DataRate); !rate.ok()) {
      return InvalidArgument("DataRate", rate.error().Text());
    }
  } else if (m.Modulation == Modulation::FSK) {
    if (m.BitRate == 0) return InvalidArgument("BitRate", "can not be empty");
  }
  if (m.CodingRate.empty()) return InvalidArgument("CodingRate", "can not be empty");
  return Error();
}

// A missing payload (or one of another variant) is empty; a failing one is reported under its
// variant's name with the inner error's text.
template <class P>
Error CheckPayload(const P* payload, std::string_view name) {
  if (payload == nullptr) return InvalidArgument(name, "can not be empty");
  // Texts nest: a data frame without an address reads "MACPayload not valid: DevAddr not valid:
  // can not be empty".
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

// The argument only selects the overload; its value is ignored. The indexes 0 to 3 must follow the
// order of the enumerations in the proto file, or a caller gets another enumeration's description.
wire::DescriptorRef EnumDescriptor(Modulation) { return EnumRef(0); }
wire::DescriptorRef EnumDescriptor(FrequencyPlan) { return EnumRef(1); }
wire::DescriptorRef EnumDescriptor(Major) { return EnumRef(2); }
wire::DescriptorRef EnumDescriptor(MType) { return EnumRef(3); }

Error Metadata::Validate() const { return CheckRates(*this); }

Error TxConfiguration::Validate() const { return CheckRates(*this); }

Error ActivationMetadata::Validate() const {
  if (AppEUI.IsEmpty()) return InvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return InvalidArgument("DevEUI", "can not be empty");
  // Absence is allowed here, but a value that is present must not be empty; testing presence first
  // keeps an empty optional from being dereferenced.
  if (DevAddr && DevAddr->IsEmpty()) return InvalidArgument("DevAddr", "can not be empty");
  if (NwkSKey && NwkSKey->IsEmpty()) return InvalidArgument("NwkSKey", "can not be empty");
  return Error();
}

// DevNonce is not checked, so a zero nonce passes.
Error JoinRequestPayload::Validate() const {
  if (AppEUI.IsEmpty()) return InvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return InvalidArgument("DevEUI", "can not be empty");
  return Error();
}

Error JoinAcceptPayload::Validate() const {
  // An enciphered join accept is opaque, so its clear fields say nothing and are not looked at.
  if (!Encrypted.empty()) return Error();
  // No CF list at all passes; one with 4 or 6 frequencies fails, before the address and network
  // are checked.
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
  // Checked before the payload, so a frame with Major 1 reports "invalid value 1" whatever else it
  // holds.
  if (MHDR.Major != Major::LORAWAN_R1) {
    return InvalidArgument("Major", "invalid value " + lorawan::String(MHDR.Major));
  }
  // There is no default case: the enumeration can hold any 32-bit number, and an unnamed one such
  // as 6 falls out of the switch to the "unknown type 6" error below.
  switch (MHDR.MType) {
    case MType::JOIN_REQUEST:
      return CheckPayload(GetJoinRequestPayload(this), "JoinRequestPayload");
    case MType::JOIN_ACCEPT:
      return CheckPayload(GetJoinAcceptPayload(this), "JoinAcceptPayload");
    case MType::UNCONFIRMED_UP:
    case MType::UNCONFIRMED_DOWN:
    case MType::CONFIRMED_UP:
    case MType::CONFIRMED_DOWN:
      // All four data types share one payload variant; a join request payload under any of them
      // counts as missing.
      return CheckPayload(GetMACPayload(this), "MACPayload");
  }
  return InvalidArgument("MType", "unknown type " + lorawan::String(MHDR.MType));
}

namespace internal {

// The three Message_ variant structs are left out, as they have no type name of their own and
// travel as fields of Message.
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
  // These full names and value lists must stay the same as those EnumTypeOf gives the tables in
  // the header.
  wire::RegisterEnum("lorawan.Modulation", kModulationValues);
  wire::RegisterEnum("lorawan.FrequencyPlan", kFrequencyPlanValues);
  wire::RegisterEnum("lorawan.Major", kMajorValues);
  wire::RegisterEnum("lorawan.MType", kMTypeValues);
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
