// The handler's application messages: an application's name, and its payload settings.
#pragma once

#include <string>
#include <string_view>

#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

struct ApplicationIdentifier {
  TREVALON_MESSAGE(ApplicationIdentifier)
  static constexpr std::string_view kTypeName = "handler.ApplicationIdentifier";

  std::string AppID{};

  // AppID must be a valid ID ("AppID not valid: ...").
  Error Validate() const;
};

// Comparison follows the declaration order below (PayloadFormat second); the wire form and the
// text form follow the field numbers (PayloadFormat is number 6).
struct Application {
  TREVALON_MESSAGE(Application)
  static constexpr std::string_view kTypeName = "handler.Application";

  std::string AppID{};
  std::string PayloadFormat{};  // "custom" when the application has payload functions of its own
  std::string Decoder{};        // sources of the custom payload functions
  std::string Converter{};
  std::string Validator{};
  std::string Encoder{};
  std::string RegisterOnJoinAccessKey{};

  // AppID must be a valid ID; no other field is checked.
  Error Validate() const;
};

// Getters that work on a missing message: the empty text then.
TREVALON_GET_REF(ApplicationIdentifier, AppID)
TREVALON_GET_REF(Application, AppID)
TREVALON_GET_REF(Application, PayloadFormat)
TREVALON_GET_REF(Application, Decoder)
TREVALON_GET_REF(Application, Converter)
TREVALON_GET_REF(Application, Validator)
TREVALON_GET_REF(Application, Encoder)
TREVALON_GET_REF(Application, RegisterOnJoinAccessKey)

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::ApplicationIdentifier>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Application>;
