// The well-known empty message google.protobuf.Empty: the reply of the remote methods that return
// nothing. It has no fields and is zero bytes on the wire.
#pragma once

#include <string_view>

#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::protobuf {

// The decoding errors of the empty message, set by Init(): "proto: negative length found during
// unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthEmpty;
extern Error ErrIntOverflowEmpty;

struct Empty {
  TREVALON_MESSAGE(Empty)
  static constexpr std::string_view kTypeName = "google.protobuf.Empty";
};

// Runs once per process: sets the two error values and registers "google.protobuf.Empty" (and the
// compressed descriptor of "google/protobuf/empty.proto" where one is embedded).
void Init();

}  // namespace trevalon::api::protobuf

extern template struct trevalon::api::wire::Engine<trevalon::api::protobuf::Empty>;
