// The well-known empty message google.protobuf.Empty: the reply of the remote methods that return
// nothing. It has no fields and is zero bytes on the wire.
#pragma once

#include <string_view>

#include "api/wire/message.h"

namespace trevalon::api::protobuf {

struct Empty {
  TREVALON_MESSAGE(Empty)
  static constexpr std::string_view kTypeName = "google.protobuf.Empty";
};

}  // namespace trevalon::api::protobuf

extern template struct trevalon::api::wire::Engine<trevalon::api::protobuf::Empty>;
