#include "app-sdk/application_manager.h"

#include <utility>

#include "core/types/json_record.h"

namespace trevalon::sdk {

namespace handler = api::handler;

namespace {

constexpr std::string_view kCustom = "custom";

}  // namespace

HandlerApplicationManager::HandlerApplicationManager(rpc::ConnPtr conn,
                                                     ContextFunc get_context,
                                                     std::chrono::nanoseconds request_timeout,
                                                     std::string app_id)
    : handler_(handler::NewApplicationManagerClient(std::move(conn))),
      get_context_(std::move(get_context)),
      request_timeout_(request_timeout),
      app_id_(std::move(app_id)) {}

std::pair<context::Context, context::CancelFunc> HandlerApplicationManager::CallContext() const {
  return get_context_(context::Context()).WithTimeout(request_timeout_);
}

Result<handler::Application> HandlerApplicationManager::Read() {
  handler::ApplicationIdentifier req;
  req.AppID = app_id_;
  auto [ctx, cancel] = CallContext();
  auto reply = handler_->GetApplication(ctx, req);
  cancel();
  return reply;
}

Error HandlerApplicationManager::Write(const handler::Application& app) {
  auto [ctx, cancel] = CallContext();
  auto reply = handler_->SetApplication(ctx, app);
  cancel();
  return reply.error();
}

Result<std::string> HandlerApplicationManager::GetPayloadFormat() {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  return app.PayloadFormat;
}

Error HandlerApplicationManager::SetPayloadFormat(const std::string& format) {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  app.PayloadFormat = format;
  if (format != kCustom) {
    app.Decoder.clear();
    app.Converter.clear();
    app.Validator.clear();
    app.Encoder.clear();
  }
  return Write(app);
}

Result<PayloadFunctions> HandlerApplicationManager::GetCustomPayloadFunctions() {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  if (app.PayloadFormat != kCustom) {
    return Error::New("vkl-sdk: application does not have custom payload functions, but uses \"" +
                      app.PayloadFormat + "\"");
  }
  return PayloadFunctions{.Decoder = app.Decoder,
                          .Converter = app.Converter,
                          .Validator = app.Validator,
                          .Encoder = app.Encoder};
}

Error HandlerApplicationManager::SetCustomPayloadFunctions(const PayloadFunctions& functions) {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  app.PayloadFormat = std::string(kCustom);
  app.Decoder = functions.Decoder;
  app.Converter = functions.Converter;
  app.Validator = functions.Validator;
  app.Encoder = functions.Encoder;
  return Write(app);
}

Result<handler::DryUplinkResult> HandlerApplicationManager::TestCustomUplinkPayloadFunctions(
    const std::string& decoder,
    const std::string& converter,
    const std::string& validator,
    std::span<const std::uint8_t> payload,
    std::uint8_t port) {
  handler::DryUplinkMessage req;
  req.Payload.assign(payload.begin(), payload.end());
  req.App.AppID = app_id_;
  req.App.PayloadFormat = std::string(kCustom);
  req.App.Decoder = decoder;
  req.App.Converter = converter;
  req.App.Validator = validator;
  req.Port = port;
  auto [ctx, cancel] = CallContext();
  auto reply = handler_->DryUplink(ctx, req);
  cancel();
  return reply;
}

Result<handler::DryDownlinkResult> HandlerApplicationManager::TestCustomDownlinkPayloadFunctions(
    const std::string& encoder, const core::PayloadFieldMap& fields, std::uint8_t port) {
  core::json::Writer w;
  w.BeginObject();
  for (const auto& [key, value] : fields) {  // a std::map: keys in sorted order
    w.Key(key);
    w.Any(value);
  }
  w.EndObject();
  TREVALON_ASSIGN_OR_RETURN(auto json, w.Finish());

  handler::DryDownlinkMessage req;
  req.Fields = std::move(json);
  req.App.AppID = app_id_;
  req.App.PayloadFormat = std::string(kCustom);
  req.App.Encoder = encoder;
  req.Port = port;
  auto [ctx, cancel] = CallContext();
  auto reply = handler_->DryDownlink(ctx, req);
  cancel();
  return reply;
}

HandlerSimulator::HandlerSimulator(rpc::ConnPtr conn,
                                   ContextFunc get_context,
                                   std::chrono::nanoseconds request_timeout,
                                   std::string app_id,
                                   std::string dev_id)
    : handler_(handler::NewApplicationManagerClient(std::move(conn))),
      get_context_(std::move(get_context)),
      request_timeout_(request_timeout),
      app_id_(std::move(app_id)),
      dev_id_(std::move(dev_id)) {}

Error HandlerSimulator::Uplink(std::uint8_t port, std::span<const std::uint8_t> payload) {
  handler::SimulatedUplinkMessage req;
  req.AppID = app_id_;
  req.DevID = dev_id_;
  req.Payload.assign(payload.begin(), payload.end());
  req.Port = port;
  auto [ctx, cancel] = get_context_(context::Context()).WithTimeout(request_timeout_);
  auto reply = handler_->SimulateUplink(ctx, req);
  cancel();
  return reply.error();
}

}  // namespace trevalon::sdk
