#include "api/protocol/protocol.h"

#include "api/protocol/init.h"
#include "api/schema/descriptors.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol {

namespace internal {
inline constexpr std::string_view kProtocolFile = "api/protocol/protocol.proto";
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthProtocol,
                                        .int_overflow = &ErrIntOverflowProtocol,
                                        .file = kProtocolFile};
}  // namespace internal

}  // namespace trevalon::api::protocol

namespace trevalon::api::wire {

namespace protocol = api::protocol;
using protocol::internal::kPackage;

template <>
struct SchemaOf<protocol::Message_LoRaWAN> {
  using M = protocol::Message_LoRaWAN;
  static constexpr auto kValue = MakeSchema<M>(
      "Message_LoRaWAN", kPackage, Carried(1, "LoRaWAN", &M::LoRaWAN, "lorawan.Message"));
};
template <>
struct SchemaOf<protocol::RxMetadata_LoRaWAN> {
  using M = protocol::RxMetadata_LoRaWAN;
  static constexpr auto kValue = MakeSchema<M>(
      "RxMetadata_LoRaWAN", kPackage, Carried(1, "LoRaWAN", &M::LoRaWAN, "lorawan.Metadata"));
};
template <>
struct SchemaOf<protocol::TxConfiguration_LoRaWAN> {
  using M = protocol::TxConfiguration_LoRaWAN;
  static constexpr auto kValue =
      MakeSchema<M>("TxConfiguration_LoRaWAN",
                    kPackage,
                    Carried(1, "LoRaWAN", &M::LoRaWAN, "lorawan.TxConfiguration"));
};
template <>
struct SchemaOf<protocol::ActivationMetadata_LoRaWAN> {
  using M = protocol::ActivationMetadata_LoRaWAN;
  static constexpr auto kValue =
      MakeSchema<M>("ActivationMetadata_LoRaWAN",
                    kPackage,
                    Carried(1, "LoRaWAN", &M::LoRaWAN, "lorawan.ActivationMetadata"));
};

template <>
struct SchemaOf<protocol::Message> {
  using M = protocol::Message;
  static constexpr auto kValue =
      MakeSchema<M>("Message", kPackage, Oneof("Protocol", &M::Protocol));
};
template <>
struct SchemaOf<protocol::RxMetadata> {
  using M = protocol::RxMetadata;
  static constexpr auto kValue =
      MakeSchema<M>("RxMetadata", kPackage, Oneof("Protocol", &M::Protocol));
};
template <>
struct SchemaOf<protocol::TxConfiguration> {
  using M = protocol::TxConfiguration;
  static constexpr auto kValue =
      MakeSchema<M>("TxConfiguration", kPackage, Oneof("Protocol", &M::Protocol));
};
template <>
struct SchemaOf<protocol::ActivationMetadata> {
  using M = protocol::ActivationMetadata;
  static constexpr auto kValue =
      MakeSchema<M>("ActivationMetadata", kPackage, Oneof("Protocol", &M::Protocol));
};

template struct Engine<protocol::Message_LoRaWAN>;
template struct Engine<protocol::RxMetadata_LoRaWAN>;
template struct Engine<protocol::TxConfiguration_LoRaWAN>;
template struct Engine<protocol::ActivationMetadata_LoRaWAN>;
template struct Engine<protocol::Message>;
template struct Engine<protocol::RxMetadata>;
template struct Engine<protocol::TxConfiguration>;
template struct Engine<protocol::ActivationMetadata>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol {

namespace {

Error EmptyProtocol() {
  return utils::errors::NewErrInvalidArgument("Protocol", "can not be empty");
}

// The chosen member's check through the generic check; `wrap` puts the "Protocol" layer around a
// failure.
template <class V>
Error CheckChoice(const V& choice, bool wrap) {
  if (choice.index() == 0) return EmptyProtocol();
  Error err = std::visit(
      [](const auto& member) -> Error {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::monostate>) {
          return Error();
        } else {
          return api::Validate(member);
        }
      },
      choice);
  if (err && wrap) return utils::errors::NewErrInvalidArgument("Protocol", err.Text());
  return err;
}

}  // namespace

Error Message_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

Error RxMetadata_LoRaWAN::Validate() const {
  Error err = LoRaWAN.Validate();
  if (err) return utils::errors::NewErrInvalidArgument("LoRaWAN", err.Text());
  return Error();
}

Error TxConfiguration_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

Error ActivationMetadata_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

Error Message::Validate() const { return CheckChoice(Protocol, true); }
Error RxMetadata::Validate() const { return CheckChoice(Protocol, true); }
Error TxConfiguration::Validate() const { return CheckChoice(Protocol, false); }
Error ActivationMetadata::Validate() const { return CheckChoice(Protocol, true); }

lorawan::Message& Message::InitLoRaWAN() { return Protocol.emplace<Message_LoRaWAN>().LoRaWAN; }

namespace internal {

void RegisterProtocolMessages() {
  wire::Register<Message, RxMetadata, TxConfiguration, ActivationMetadata>();
  wire::RegisterFile(kProtocolFile, schema::CompressedDescriptor(kProtocolFile));
}

}  // namespace internal

}  // namespace trevalon::api::protocol
