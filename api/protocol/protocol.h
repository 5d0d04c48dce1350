// The protocol envelopes (package protocol): a frame, its receive metadata, its transmit
// configuration and activation metadata, each a choice whose one member carries the LoRaWAN message
// of the same role.
#pragma once

#include <string_view>
#include <variant>

#include "api/protocol/lorawan/lorawan.h"
#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol {

// The choices' LoRaWAN members. Each holds its LoRaWAN message by value, so a chosen member always
// carries one: an empty carried message is still written (0A 00), and decoding field 1 makes a new
// member that replaces the one before.
struct Message_LoRaWAN {
  TREVALON_MESSAGE(Message_LoRaWAN)
  lorawan::Message LoRaWAN{};

  // The frame's own check, unchanged.
  Error Validate() const;
};
struct RxMetadata_LoRaWAN {
  TREVALON_MESSAGE(RxMetadata_LoRaWAN)
  lorawan::Metadata LoRaWAN{};

  // The metadata's check, as the invalid argument "LoRaWAN" with its text.
  Error Validate() const;
};
struct TxConfiguration_LoRaWAN {
  TREVALON_MESSAGE(TxConfiguration_LoRaWAN)
  lorawan::TxConfiguration LoRaWAN{};

  // The configuration's own check, unchanged.
  Error Validate() const;
};
struct ActivationMetadata_LoRaWAN {
  TREVALON_MESSAGE(ActivationMetadata_LoRaWAN)
  lorawan::ActivationMetadata LoRaWAN{};

  // The activation metadata's own check, unchanged.
  Error Validate() const;
};

using Message_Protocol = std::variant<std::monostate, Message_LoRaWAN>;
using RxMetadata_Protocol = std::variant<std::monostate, RxMetadata_LoRaWAN>;
using TxConfiguration_Protocol = std::variant<std::monostate, TxConfiguration_LoRaWAN>;
using ActivationMetadata_Protocol = std::variant<std::monostate, ActivationMetadata_LoRaWAN>;

// Each envelope's Validate: an unset choice is the invalid argument "Protocol" with the reason "can
// not be empty"; a failing member is the invalid argument "Protocol" with the member's failure text
// (for TxConfiguration the member's failure unchanged).

// A frame.
struct Message {
  TREVALON_MESSAGE(Message)
  static constexpr std::string_view kTypeName = "protocol.Message";

  Message_Protocol Protocol{};

  Error Validate() const;
  // Chooses a new LoRaWAN member holding an empty frame, in place of any member before, and returns
  // that frame to be filled in.
  lorawan::Message& InitLoRaWAN();
};

// Receive metadata.
struct RxMetadata {
  TREVALON_MESSAGE(RxMetadata)
  static constexpr std::string_view kTypeName = "protocol.RxMetadata";

  RxMetadata_Protocol Protocol{};

  Error Validate() const;
};

// Transmit configuration.
struct TxConfiguration {
  TREVALON_MESSAGE(TxConfiguration)
  static constexpr std::string_view kTypeName = "protocol.TxConfiguration";

  TxConfiguration_Protocol Protocol{};

  Error Validate() const;
};

// Activation metadata.
struct ActivationMetadata {
  TREVALON_MESSAGE(ActivationMetadata)
  static constexpr std::string_view kTypeName = "protocol.ActivationMetadata";

  ActivationMetadata_Protocol Protocol{};

  Error Validate() const;
};

// Getters that work on a missing envelope: the choice (unset then), and the carried message (null
// when the envelope is missing or nothing is chosen).
TREVALON_GET_REF(Message, Protocol)
TREVALON_GET_REF(RxMetadata, Protocol)
TREVALON_GET_REF(TxConfiguration, Protocol)
TREVALON_GET_REF(ActivationMetadata, Protocol)
TREVALON_GET_CHOICE(Message, Protocol, Message_LoRaWAN, LoRaWAN)
TREVALON_GET_CHOICE(RxMetadata, Protocol, RxMetadata_LoRaWAN, LoRaWAN)
TREVALON_GET_CHOICE(TxConfiguration, Protocol, TxConfiguration_LoRaWAN, LoRaWAN)
TREVALON_GET_CHOICE(ActivationMetadata, Protocol, ActivationMetadata_LoRaWAN, LoRaWAN)

}  // namespace trevalon::api::protocol

extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::Message_LoRaWAN>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::RxMetadata_LoRaWAN>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::TxConfiguration_LoRaWAN>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::ActivationMetadata_LoRaWAN>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::Message>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::RxMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::TxConfiguration>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::ActivationMetadata>;
