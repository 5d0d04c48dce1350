#include "api/handler/application.h"

#include "api/handler/package.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::Application;
using handler::ApplicationIdentifier;

template <>
struct SchemaOf<ApplicationIdentifier> {
  static constexpr auto kValue =
      MakeSchema<ApplicationIdentifier>("ApplicationIdentifier", handler::internal::kPackage,
                                        Text(1, "AppID", &ApplicationIdentifier::AppID))
          .In(handler::kHandlerFile, {3});
};

template <>
struct SchemaOf<Application> {
  static constexpr auto kValue =
      MakeSchema<Application>(
          "Application", handler::internal::kPackage, Text(1, "AppID", &Application::AppID),
          Text(2, "Decoder", &Application::Decoder), Text(3, "Converter", &Application::Converter),
          Text(4, "Validator", &Application::Validator), Text(5, "Encoder", &Application::Encoder),
          Text(6, "PayloadFormat", &Application::PayloadFormat),
          Text(7, "RegisterOnJoinAccessKey", &Application::RegisterOnJoinAccessKey))
          .DeclaredOrder({"AppID", "PayloadFormat", "Decoder", "Converter", "Validator", "Encoder",
                          "RegisterOnJoinAccessKey"})
          .In(handler::kHandlerFile, {4});
};

template class Message<ApplicationIdentifier>;
template class Message<Application>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error ApplicationIdentifier::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

Error Application::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

const std::string& GetAppID(const ApplicationIdentifier* m) {
  return wire::Get<&ApplicationIdentifier::AppID>(m);
}
const std::string& GetAppID(const Application* m) { return wire::Get<&Application::AppID>(m); }
const std::string& GetPayloadFormat(const Application* m) {
  return wire::Get<&Application::PayloadFormat>(m);
}
const std::string& GetDecoder(const Application* m) { return wire::Get<&Application::Decoder>(m); }
const std::string& GetConverter(const Application* m) {
  return wire::Get<&Application::Converter>(m);
}
const std::string& GetValidator(const Application* m) {
  return wire::Get<&Application::Validator>(m);
}
const std::string& GetEncoder(const Application* m) { return wire::Get<&Application::Encoder>(m); }
const std::string& GetRegisterOnJoinAccessKey(const Application* m) {
  return wire::Get<&Application::RegisterOnJoinAccessKey>(m);
}

namespace internal {

void RegisterApplicationMessages() {
  wire::Register<ApplicationIdentifier>();
  wire::Register<Application>();
}

}  // namespace internal

}  // namespace trevalon::api::handler
