// The handler's status request (handler.StatusRequest), which has no fields. Its reply and the
// activation response of the same file come with the broker's messages.
#pragma once

#include <string_view>

#include "api/wire/message.h"

namespace trevalon::api::handler {

struct StatusRequest : wire::Message<StatusRequest> {
  static constexpr std::string_view kTypeName = "handler.StatusRequest";
};

}  // namespace trevalon::api::handler

extern template class trevalon::api::wire::Message<trevalon::api::handler::StatusRequest>;
