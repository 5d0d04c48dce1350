// The handler's status request (handler.StatusRequest), which has no fields. Its reply and the
// activation response of the same file come with the broker's messages.
#pragma once

#include <string_view>

#include "api/wire/message.h"

namespace trevalon::api::handler {

struct StatusRequest {
  TREVALON_MESSAGE(StatusRequest)
  static constexpr std::string_view kTypeName = "handler.StatusRequest";
};

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::StatusRequest>;
