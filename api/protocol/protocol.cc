/*
 * Gives the protocol envelopes their wire tables, their validation and their registration. The
 * tables tell the generic engine how each carrier and each choice is laid out, and encoding,
 * decoding and comparison work from them. Validation goes from an envelope to its chosen member
 * and on to the LoRaWAN message, with failure texts wrapped on the way back.
 */
#include "api/protocol/protocol.h"

#include "api/protocol/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol {

namespace internal {
// Shared by all the tables below, so decoding failures in any of these messages yield this
// package's own error values.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthProtocol,
                                        .int_overflow = &ErrIntOverflowProtocol,
                                        .file = kProtocolFile,
                                        .name = "protocol"};
}  // namespace internal

}  // namespace trevalon::api::protocol

namespace trevalon::api::wire {

namespace protocol = api::protocol;
using protocol::internal::kPackage;

// The carriers hold the field number; an envelope's table names only its choice. Number 1 is part
// of the wire format and must not change.
TREVALON_TABLE(protocol::Message_LoRaWAN, kPackage, TREVALON_FIELD(Carried, 1, LoRaWAN));
TREVALON_TABLE(protocol::RxMetadata_LoRaWAN, kPackage, TREVALON_FIELD(Carried, 1, LoRaWAN));
TREVALON_TABLE(protocol::TxConfiguration_LoRaWAN, kPackage, TREVALON_FIELD(Carried, 1, LoRaWAN));
TREVALON_TABLE(protocol::ActivationMetadata_LoRaWAN, kPackage, TREVALON_FIELD(Carried, 1, LoRaWAN));

TREVALON_TABLE(protocol::Message, kPackage, TREVALON_ONEOF(Protocol));
TREVALON_TABLE(protocol::RxMetadata, kPackage, TREVALON_ONEOF(Protocol));
TREVALON_TABLE(protocol::TxConfiguration, kPackage, TREVALON_ONEOF(Protocol));
TREVALON_TABLE(protocol::ActivationMetadata, kPackage, TREVALON_ONEOF(Protocol));

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol {

namespace {

Error EmptyProtocol() { return errors::NewErrInvalidArgument("Protocol", "can not be empty"); }

// The chosen member's check through the generic check; `wrap` puts the "Protocol" layer around a
// failure.
template <class V>
Error CheckChoice(const V& choice, bool wrap) {
  // The unset case is answered here, before the visit and regardless of `wrap`, so TxConfiguration
  // reports it with the "Protocol" layer too.
  if (choice.index() == 0) return EmptyProtocol();
  Error err = std::visit(
      [](const auto& member) -> Error {
        // Not reached at run time after the check above, but std::visit must compile for every
        // alternative and std::monostate has nothing to validate.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::monostate>) {
          return Error();
        } else {
          return api::Validate(member);
        }
      },
      choice);
  if (err && wrap) return errors::NewErrInvalidArgument("Protocol", err.Text());
  return err;
}

}  // namespace

Error Message_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

// This carrier adds a layer of its own, so an envelope's failure reads "Protocol not valid:
// LoRaWAN not valid: ...".
Error RxMetadata_LoRaWAN::Validate() const {
  Error err = LoRaWAN.Validate();
  if (err) return errors::NewErrInvalidArgument("LoRaWAN", err.Text());
  return Error();
}

Error TxConfiguration_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

Error ActivationMetadata_LoRaWAN::Validate() const { return LoRaWAN.Validate(); }

Error Message::Validate() const { return CheckChoice(Protocol, true); }
Error RxMetadata::Validate() const { return CheckChoice(Protocol, true); }
Error TxConfiguration::Validate() const { return CheckChoice(Protocol, false); }
Error ActivationMetadata::Validate() const { return CheckChoice(Protocol, true); }

// emplace destroys the former member, so a reference from an earlier call is invalid after this
// one.
lorawan::Message& Message::InitLoRaWAN() { return Protocol.emplace<Message_LoRaWAN>().LoRaWAN; }

namespace internal {

void RegisterProtocolMessages() {
  // Keep the schema's order, which the tests check. Only the envelopes are listed, not their
  // carriers.
  wire::Register<Message, RxMetadata, TxConfiguration, ActivationMetadata>();
}

}  // namespace internal

}  // namespace trevalon::api::protocol
