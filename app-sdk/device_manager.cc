#include "app-sdk/device_manager.h"

#include <utility>

#include "api/handler/application.h"
#include "api/protobuf/empty.h"
#include "api/protocol/lorawan/device_address.h"
#include "app-sdk/handler_device_manager.h"
#include "shared-utils/grpc/vklctx/vklctx.h"

namespace trevalon::sdk {

namespace handler = api::handler;
namespace lorawan = api::protocol::lorawan;

namespace {

constexpr std::string_view kGetDevicesForApplication =
    "/handler.ApplicationManager/GetDevicesForApplication";
constexpr std::string_view kGetDevice = "/handler.ApplicationManager/GetDevice";
constexpr std::string_view kSetDevice = "/handler.ApplicationManager/SetDevice";
constexpr std::string_view kDeleteDevice = "/handler.ApplicationManager/DeleteDevice";
constexpr std::string_view kGetDevAddr = "/lorawan.DevAddrManager/GetDevAddr";

}  // namespace

HandlerDeviceManager::HandlerDeviceManager(grpc::ConnPtr conn, ContextFunc get_context,
                                           std::chrono::nanoseconds request_timeout,
                                           std::string app_id)
    : conn_(std::move(conn)),
      get_context_(std::move(get_context)),
      request_timeout_(request_timeout),
      app_id_(std::move(app_id)) {}

std::pair<grpc::Context, grpc::CancelFunc> HandlerDeviceManager::CallContext(
    const grpc::Context& base) const {
  return get_context_(base).WithTimeout(request_timeout_);
}

Result<DeviceList> HandlerDeviceManager::List(std::uint64_t limit, std::uint64_t offset) {
  auto [ctx, cancel] = CallContext();
  const grpc::Context call_ctx =
      grpc::vklctx::OutgoingContextWithLimitAndOffset(ctx, limit, offset);
  handler::ApplicationIdentifier req;
  req.AppID = app_id_;
  handler::DeviceList reply;
  Error err = conn_->Invoke(call_ctx, kGetDevicesForApplication, req, reply);
  cancel();
  if (err) return err;
  DeviceList list;
  list.reserve(reply.Devices.size());
  for (const handler::Device& d : reply.Devices) list.push_back(SparseDeviceFromProto(d));
  return list;
}

Result<Device> HandlerDeviceManager::Get(std::string_view dev_id) {
  auto [ctx, cancel] = CallContext();
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  handler::Device reply;
  Error err = conn_->Invoke(ctx, kGetDevice, req, reply);
  cancel();
  if (err) return err;
  Device device = DeviceFromProto(reply);
  device.SetManager(shared_from_this());
  return device;
}

Error HandlerDeviceManager::Set(Device& device) {
  if (device.AppID != app_id_) device.AppID = app_id_;
  handler::Device req;
  ToProto(device, req);
  auto [ctx, cancel] = CallContext();
  api::protobuf::Empty reply;
  Error err = conn_->Invoke(ctx, kSetDevice, req, reply);
  cancel();
  return err;
}

Error HandlerDeviceManager::Delete(std::string_view dev_id) {
  auto [ctx, cancel] = CallContext();
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  api::protobuf::Empty reply;
  Error err = conn_->Invoke(ctx, kDeleteDevice, req, reply);
  cancel();
  return err;
}

Result<core::DevAddr> HandlerDeviceManager::GetDevAddr(std::vector<std::string> usages) {
  auto [ctx, cancel] = CallContext();
  lorawan::DevAddrRequest req;
  req.Usage = std::move(usages);
  lorawan::DevAddrResponse reply;
  Error err = conn_->Invoke(ctx, kGetDevAddr, req, reply);
  cancel();
  if (err) return err;
  return reply.DevAddr;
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
