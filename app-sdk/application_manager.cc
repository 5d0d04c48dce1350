/*
 * Reads, changes and tests an application's payload settings, and simulates uplinks for one
 * device, through a handler client. The setters fetch the whole record, change the payload fields
 * and send it all back, while the test methods put the functions under test into the request
 * itself. Both classes keep their identifiers from construction and start a new call from the
 * shared settings for every request.
 */
#include "app-sdk/application_manager.h"

#include <utility>

#include "core/json_record.h"

namespace trevalon::sdk {

namespace handler = api::handler;

namespace {

constexpr std::string_view kCustom = "custom";

}  // namespace

HandlerApplicationManager::HandlerApplicationManager(rpc::ConnPtr conn,
                                                     CallSettings calls,
                                                     std::string app_id)
    : handler_(handler::NewApplicationManagerClient(std::move(conn))),
      calls_(std::move(calls)),
      app_id_(std::move(app_id)) {}

Result<handler::Application> HandlerApplicationManager::Read() {
  handler::ApplicationIdentifier req;
  req.AppID = app_id_;
  // The temporary from NewCall lives to the end of the full expression, so its context stays valid
  // until GetApplication has returned.
  return handler_->GetApplication(calls_.NewCall().ctx(), req);
}

Error HandlerApplicationManager::Write(const handler::Application& app) {
  return handler_->SetApplication(calls_.NewCall().ctx(), app).error();
}

Result<std::string> HandlerApplicationManager::GetPayloadFormat() {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  return app.PayloadFormat;
}

Error HandlerApplicationManager::SetPayloadFormat(const std::string& format) {
  TREVALON_ASSIGN_OR_RETURN(auto app, Read());
  app.PayloadFormat = format;
  // Leaving the custom format drops all four functions. Setting "custom" here keeps whatever
  // functions the record already holds; SetCustomPayloadFunctions is the way to replace them.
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
  // Functions are returned only under the custom format; any other, even an empty one, gives an
  // error that quotes the format found.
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
  // Reading first keeps the record's other fields. All four functions are then overwritten, so one
  // left empty in the argument clears the stored one.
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
  // The application here is built from the arguments, with no Read or Write, so functions can be
  // tried before they are stored. The encoder stays unset, as an uplink test takes none.
  req.App.AppID = app_id_;
  req.App.PayloadFormat = std::string(kCustom);
  req.App.Decoder = decoder;
  req.App.Converter = converter;
  req.App.Validator = validator;
  req.Port = port;
  return handler_->DryUplink(calls_.NewCall().ctx(), req);
}

Result<handler::DryDownlinkResult> HandlerApplicationManager::TestCustomDownlinkPayloadFunctions(
    const std::string& encoder, const core::PayloadFieldMap& fields, std::uint8_t port) {
  // The fields travel as one JSON object, and an empty map gives "{}".
  core::json::Writer w;
  w.BeginObject();
  for (const auto& [key, value] : fields) {  // a std::map: keys in sorted order
    w.Key(key);
    w.Any(value);
  }
  w.EndObject();
  // A value that can't be written as JSON ends the method here, before any request is sent.
  TREVALON_ASSIGN_OR_RETURN(auto json, w.Finish());

  handler::DryDownlinkMessage req;
  req.Fields = std::move(json);
  req.App.AppID = app_id_;
  req.App.PayloadFormat = std::string(kCustom);
  req.App.Encoder = encoder;
  req.Port = port;
  return handler_->DryDownlink(calls_.NewCall().ctx(), req);
}

HandlerSimulator::HandlerSimulator(rpc::ConnPtr conn,
                                   CallSettings calls,
                                   std::string app_id,
                                   std::string dev_id)
    : handler_(handler::NewApplicationManagerClient(std::move(conn))),
      calls_(std::move(calls)),
      app_id_(std::move(app_id)),
      dev_id_(std::move(dev_id)) {}

Error HandlerSimulator::Uplink(std::uint8_t port, std::span<const std::uint8_t> payload) {
  handler::SimulatedUplinkMessage req;
  req.AppID = app_id_;
  req.DevID = dev_id_;
  req.Payload.assign(payload.begin(), payload.end());
  req.Port = port;
  // Only the call's error is passed on; a success carries no result for the caller.
  return handler_->SimulateUplink(calls_.NewCall().ctx(), req).error();
}

}  // namespace trevalon::sdk
