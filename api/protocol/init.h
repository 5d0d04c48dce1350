// The start-up of the protocol package: its decoding errors and its registrations.
#pragma once

#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api::protocol {

// Runs once per process, after the LoRaWAN frame messages' start-up, before any envelope is used.
void Init();

// The file every envelope is declared in.
inline constexpr std::string_view kProtocolFile = "api/protocol/protocol.proto";

// The decoding errors of api/protocol/protocol.proto, set by Init(): "proto: negative length found
// during unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthProtocol;
extern Error ErrIntOverflowProtocol;

namespace internal {
// The start-up's step after the decoding errors, before the file's registration: the envelopes.
void RegisterProtocolMessages();
}  // namespace internal

}  // namespace trevalon::api::protocol
