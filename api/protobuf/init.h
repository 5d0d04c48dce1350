// The start-up of the protobuf package: the empty message's decoding error values and its
// registration.
#pragma once

#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api::protobuf {

// Runs once per process: sets the two error values and registers "google.protobuf.Empty" (and the
// compressed descriptor of "google/protobuf/empty.proto" where one is embedded).
void Init();

// The runtime's file of the empty message.
inline constexpr std::string_view kEmptyFile = "google/protobuf/empty.proto";

// The decoding errors of the empty message, set by Init(): "proto: negative length found during
// unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthEmpty;
extern Error ErrIntOverflowEmpty;

namespace internal {
// The registration of the message type, before the file's where its descriptor is embedded; run by
// Init().
void RegisterEmptyMessages();
}  // namespace internal

}  // namespace trevalon::api::protobuf
