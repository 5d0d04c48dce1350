// The client of the handler's application manager (handler.ApplicationManager): applications,
// devices, device lists, dry runs and simulated uplinks.
#pragma once

#include <memory>

#include "api/handler/application.h"
#include "api/handler/device.h"
#include "api/handler/dry_run.h"
#include "api/protobuf/empty.h"
#include "shared-utils/grpc/conn/conn.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

// Each operation makes one unary call "/handler.ApplicationManager/<operation>" on the connection
// with the caller's context and options, and returns the reply, or the call's error unchanged (no
// retry, wrapping or logging). The methods that return nothing reply with google.protobuf.Empty.
class ApplicationManagerClient {
 public:
  virtual ~ApplicationManagerClient() = default;

  virtual Result<protobuf::Empty> DeleteApplication(const context::Context& ctx,
                                                    const ApplicationIdentifier& in,
                                                    const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> DeleteDevice(const context::Context& ctx,
                                               const DeviceIdentifier& in,
                                               const rpc::CallOptions& opts = {}) = 0;
  virtual Result<DryDownlinkResult> DryDownlink(const context::Context& ctx,
                                                const DryDownlinkMessage& in,
                                                const rpc::CallOptions& opts = {}) = 0;
  virtual Result<DryUplinkResult> DryUplink(const context::Context& ctx,
                                            const DryUplinkMessage& in,
                                            const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Application> GetApplication(const context::Context& ctx,
                                             const ApplicationIdentifier& in,
                                             const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Device> GetDevice(const context::Context& ctx,
                                   const DeviceIdentifier& in,
                                   const rpc::CallOptions& opts = {}) = 0;
  virtual Result<DeviceList> GetDevicesForApplication(const context::Context& ctx,
                                                      const ApplicationIdentifier& in,
                                                      const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> RegisterApplication(const context::Context& ctx,
                                                      const ApplicationIdentifier& in,
                                                      const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> SetApplication(const context::Context& ctx,
                                                 const Application& in,
                                                 const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> SetDevice(const context::Context& ctx,
                                            const Device& in,
                                            const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> SimulateUplink(const context::Context& ctx,
                                                 const SimulatedUplinkMessage& in,
                                                 const rpc::CallOptions& opts = {}) = 0;
};

// A client on `cc`, which it borrows: it never opens, checks or closes it. Does no I/O.
std::unique_ptr<ApplicationManagerClient> NewApplicationManagerClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::handler
