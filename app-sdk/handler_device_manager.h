// The application client's own device manager, on the client's handler connection. Internal to the
// package: callers see it as a DeviceManager.
#pragma once

#include <memory>
#include <string>

#include "api/handler/application_manager_client.h"
#include "api/protocol/lorawan/dev_addr_manager_client.h"
#include "app-sdk/call_settings.h"
#include "app-sdk/device_manager.h"
#include "shared-utils/grpc/conn.h"

namespace trevalon::sdk {

// Holds only values fixed when it is made, so it may be used from several threads at once; each
// call runs under its own context from `calls`.
class HandlerDeviceManager final : public DeviceManager,
                                   public std::enable_shared_from_this<HandlerDeviceManager> {
 public:
  HandlerDeviceManager(rpc::ConnPtr conn, CallSettings calls, std::string app_id);

  Error Delete(std::string_view dev_id) override;
  Result<Device> Get(std::string_view dev_id) override;
  Result<DeviceList> List(std::uint64_t limit, std::uint64_t offset) override;
  Error Set(Device& device) override;

  // A new device address from the network's device-address manager for the given usages.
  [[nodiscard]] Result<core::DevAddr> GetDevAddr(std::vector<std::string> usages);

 private:
  const std::unique_ptr<api::handler::ApplicationManagerClient> handler_;
  const std::unique_ptr<api::protocol::lorawan::DevAddrManagerClient> dev_addr_manager_;
  const CallSettings calls_;
  const std::string app_id_;
};

}  // namespace trevalon::sdk
