// The application manager: an application's payload settings on its handler (the payload format
// and, for "custom", its four payload functions), and dry runs of custom payload functions that the
// handler runs without storing them. And the simulator, which has the handler process an uplink of
// a device as if the device had sent it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "api/handler/application_manager_client.h"
#include "api/handler/dry_run.h"
#include "app-sdk/call_settings.h"
#include "core/messages.h"
#include "utils/errors/error.h"

namespace trevalon::sdk {

struct PayloadFunctions {
  std::string Decoder;
  std::string Converter;
  std::string Validator;
  std::string Encoder;

  friend bool operator==(const PayloadFunctions&, const PayloadFunctions&) = default;
};

// Every operation returns the remote call's error unchanged and logs nothing. A change reads the
// whole application and writes it back as read with the change applied (two calls, each under its
// own deadline), so settings it does not touch, such as RegisterOnJoinAccessKey, are kept; it is
// not atomic against other writers.
class ApplicationManager {
 public:
  virtual ~ApplicationManager() = default;
  // The four functions of an application whose format is "custom"; for any other format the error
  // "vkl-sdk: application does not have custom payload functions, but uses " and the format
  // in double quotes.
  [[nodiscard]] virtual Result<PayloadFunctions> GetCustomPayloadFunctions() = 0;
  [[nodiscard]] virtual Result<std::string> GetPayloadFormat() = 0;
  // Sets the format "custom" and the four functions.
  [[nodiscard]] virtual Error SetCustomPayloadFunctions(const PayloadFunctions& functions) = 0;
  // A format other than exactly "custom" also clears the four functions.
  [[nodiscard]] virtual Error SetPayloadFormat(const std::string& format) = 0;
};

// The application client's own manager on its handler connection, with the dry runs.
class HandlerApplicationManager final : public ApplicationManager {
 public:
  HandlerApplicationManager(rpc::ConnPtr conn, CallSettings calls, std::string app_id);

  Result<PayloadFunctions> GetCustomPayloadFunctions() override;
  Result<std::string> GetPayloadFormat() override;
  Error SetCustomPayloadFunctions(const PayloadFunctions& functions) override;
  Error SetPayloadFormat(const std::string& format) override;

  // Runs the decoder, converter and validator on the payload (the application ID, format
  // "custom", no encoder).
  [[nodiscard]] Result<api::handler::DryUplinkResult> TestCustomUplinkPayloadFunctions(
      const std::string& decoder,
      const std::string& converter,
      const std::string& validator,
      std::span<const std::uint8_t> payload,
      std::uint8_t port);
  // Runs the encoder on the fields, sent as a JSON object with sorted keys ("{}" when empty); a
  // field without a JSON form fails before any call.
  [[nodiscard]] Result<api::handler::DryDownlinkResult> TestCustomDownlinkPayloadFunctions(
      const std::string& encoder, const core::PayloadFieldMap& fields, std::uint8_t port);

 private:
  [[nodiscard]] Result<api::handler::Application> Read();
  [[nodiscard]] Error Write(const api::handler::Application& app);

  const std::unique_ptr<api::handler::ApplicationManagerClient> handler_;
  const CallSettings calls_;
  const std::string app_id_;
};

// Makes the handler process an uplink of one device.
class Simulator {
 public:
  virtual ~Simulator() = default;
  // The remote call's error unchanged; port 0 and an empty payload are left out of the message.
  [[nodiscard]] virtual Error Uplink(std::uint8_t port, std::span<const std::uint8_t> payload) = 0;
};

class HandlerSimulator final : public Simulator {
 public:
  HandlerSimulator(rpc::ConnPtr conn, CallSettings calls, std::string app_id, std::string dev_id);
  Error Uplink(std::uint8_t port, std::span<const std::uint8_t> payload) override;

 private:
  const std::unique_ptr<api::handler::ApplicationManagerClient> handler_;
  const CallSettings calls_;
  const std::string app_id_;
  const std::string dev_id_;
};

}  // namespace trevalon::sdk
