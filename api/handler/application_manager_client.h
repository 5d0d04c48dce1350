// The client of the handler's application manager (handler.ApplicationManager): applications,
// devices, device lists, dry runs and simulated uplinks.
#pragma once

#include <memory>

#include "api/handler/application.h"
#include "api/handler/device.h"
#include "api/handler/dry_run.h"
#include "api/protobuf/empty.h"
#include "shared-utils/grpc/invoke.h"

namespace trevalon::api::handler {

// One operation per method, each a unary call of its method on the connection (rpc::Stub). The
// methods that return nothing reply with google.protobuf.Empty.
class ApplicationManagerClient final : public rpc::Stub {
 public:
  explicit ApplicationManagerClient(rpc::ConnPtr cc) : Stub(std::move(cc)) {}

  const Unary<ApplicationIdentifier, protobuf::Empty> DeleteApplication{
      this, {"/handler.ApplicationManager/DeleteApplication"}};
  const Unary<DeviceIdentifier, protobuf::Empty> DeleteDevice{
      this, {"/handler.ApplicationManager/DeleteDevice"}};
  const Unary<DryDownlinkMessage, DryDownlinkResult> DryDownlink{
      this, {"/handler.ApplicationManager/DryDownlink"}};
  const Unary<DryUplinkMessage, DryUplinkResult> DryUplink{
      this, {"/handler.ApplicationManager/DryUplink"}};
  const Unary<ApplicationIdentifier, Application> GetApplication{
      this, {"/handler.ApplicationManager/GetApplication"}};
  const Unary<DeviceIdentifier, Device> GetDevice{this, {"/handler.ApplicationManager/GetDevice"}};
  const Unary<ApplicationIdentifier, DeviceList> GetDevicesForApplication{
      this, {"/handler.ApplicationManager/GetDevicesForApplication"}};
  const Unary<ApplicationIdentifier, protobuf::Empty> RegisterApplication{
      this, {"/handler.ApplicationManager/RegisterApplication"}};
  const Unary<Application, protobuf::Empty> SetApplication{
      this, {"/handler.ApplicationManager/SetApplication"}};
  const Unary<Device, protobuf::Empty> SetDevice{this, {"/handler.ApplicationManager/SetDevice"}};
  const Unary<SimulatedUplinkMessage, protobuf::Empty> SimulateUplink{
      this, {"/handler.ApplicationManager/SimulateUplink"}};
};

// A client on `cc`, which may be absent (its calls then fail). Does no I/O.
std::unique_ptr<ApplicationManagerClient> NewApplicationManagerClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::handler
