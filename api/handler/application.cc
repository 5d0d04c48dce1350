#include "api/handler/application.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::Application;
using handler::ApplicationIdentifier;

template <>
struct SchemaOf<ApplicationIdentifier> {
  static constexpr auto kValue =
      MakeSchema<ApplicationIdentifier>("ApplicationIdentifier",
                                        handler::internal::kPackage,
                                        Text(1, "AppID", &ApplicationIdentifier::AppID));
};

template <>
struct SchemaOf<Application> {
  static constexpr auto kValue =
      MakeSchema<Application>(
          "Application",
          handler::internal::kPackage,
          Text(1, "AppID", &Application::AppID),
          Text(2, "Decoder", &Application::Decoder),
          Text(3, "Converter", &Application::Converter),
          Text(4, "Validator", &Application::Validator),
          Text(5, "Encoder", &Application::Encoder),
          Text(6, "PayloadFormat", &Application::PayloadFormat),
          Text(7, "RegisterOnJoinAccessKey", &Application::RegisterOnJoinAccessKey))
          .DeclaredOrder({"AppID",
                          "PayloadFormat",
                          "Decoder",
                          "Converter",
                          "Validator",
                          "Encoder",
                          "RegisterOnJoinAccessKey"});
};

template struct Engine<ApplicationIdentifier>;
template struct Engine<Application>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error ApplicationIdentifier::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

Error Application::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

namespace internal {

void RegisterApplicationMessages() { wire::Register<ApplicationIdentifier, Application>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
