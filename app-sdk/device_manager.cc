#include "app-sdk/device_manager.h"

#include <utility>

#include "app-sdk/handler_device_manager.h"
#include "shared-utils/grpc/vklctx/vklctx.h"

namespace trevalon::sdk {

namespace handler = api::handler;
namespace lorawan = api::protocol::lorawan;

HandlerDeviceManager::HandlerDeviceManager(rpc::ConnPtr conn,
                                           ContextFunc get_context,
                                           std::chrono::nanoseconds request_timeout,
                                           std::string app_id)
    : handler_(handler::NewApplicationManagerClient(conn)),
      dev_addr_manager_(lorawan::NewDevAddrManagerClient(std::move(conn))),
      get_context_(std::move(get_context)),
      request_timeout_(request_timeout),
      app_id_(std::move(app_id)) {}

std::pair<context::Context, context::CancelFunc> HandlerDeviceManager::CallContext(
    const context::Context& base) const {
  return get_context_(base).WithTimeout(request_timeout_);
}

Result<DeviceList> HandlerDeviceManager::List(std::uint64_t limit, std::uint64_t offset) {
  auto [ctx, cancel] = CallContext();
  const context::Context call_ctx =
      rpc::vklctx::OutgoingContextWithLimitAndOffset(ctx, limit, offset);
  handler::ApplicationIdentifier req;
  req.AppID = app_id_;
  auto reply = handler_->GetDevicesForApplication(call_ctx, req);
  cancel();
  if (!reply.ok()) return reply.error();
  DeviceList list;
  list.reserve(reply->Devices.size());
  for (const handler::Device& d : reply->Devices) list.push_back(SparseDeviceFromProto(d));
  return list;
}

Result<Device> HandlerDeviceManager::Get(std::string_view dev_id) {
  auto [ctx, cancel] = CallContext();
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  auto reply = handler_->GetDevice(ctx, req);
  cancel();
  if (!reply.ok()) return reply.error();
  Device device = DeviceFromProto(*reply);
  device.SetManager(shared_from_this());
  return device;
}

Error HandlerDeviceManager::Set(Device& device) {
  if (device.AppID != app_id_) device.AppID = app_id_;
  handler::Device req;
  ToProto(device, req);
  auto [ctx, cancel] = CallContext();
  auto reply = handler_->SetDevice(ctx, req);
  cancel();
  return reply.error();
}

Error HandlerDeviceManager::Delete(std::string_view dev_id) {
  auto [ctx, cancel] = CallContext();
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  auto reply = handler_->DeleteDevice(ctx, req);
  cancel();
  return reply.error();
}

Result<core::DevAddr> HandlerDeviceManager::GetDevAddr(std::vector<std::string> usages) {
  auto [ctx, cancel] = CallContext();
  lorawan::DevAddrRequest req;
  req.Usage = std::move(usages);
  auto reply = dev_addr_manager_->GetDevAddr(ctx, req);
  cancel();
  if (!reply.ok()) return reply.error();
  return reply->DevAddr;
}

Error Device::PersonalizeFunc(const KeyFunc& keys) {
  if (manager_ == nullptr) {
    Panic(
        "vkl-sdk: you can not update new devices. Use the Get() function to retrieve the device "
        "from the server first.");
  }
  auto* manager = dynamic_cast<HandlerDeviceManager*>(manager_.get());
  if (manager == nullptr) Panic("vkl-sdk: you can only personalize devices on Vornakel");

  ActivationConstraints = AddActivationConstraint(ActivationConstraints, "abp");
  std::vector<std::string> usages;
  std::string_view rest = ActivationConstraints;
  while (true) {
    const std::size_t comma = rest.find(',');
    usages.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  auto addr = manager->GetDevAddr(std::move(usages));
  if (!addr.ok()) return addr.error();
  DevAddr = *addr;
  auto [nwk_s_key, app_s_key] = keys(*addr);
  NwkSKey = nwk_s_key;
  AppSKey = app_s_key;
  return Update();
}

}  // namespace trevalon::sdk
