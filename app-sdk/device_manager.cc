/*
 * Serves an application's device registrations through two remote clients that share one
 * connection: one for the handler's device records, one for new device addresses. Requests carry
 * the application ID fixed at construction, and each remote call takes a fresh context from
 * calls_. A record from Get holds a shared pointer to this manager. PersonalizeFunc needs that
 * binding to ask for an address, derive the session keys and write the record back; List returns
 * unbound sparse records.
 */
#include "app-sdk/device_manager.h"

#include <utility>

#include "app-sdk/handler_device_manager.h"
#include "shared-utils/grpc/vklctx/vklctx.h"

namespace trevalon::sdk {

namespace handler = api::handler;
namespace lorawan = api::protocol::lorawan;

// Members initialise in declaration order, handler_ before dev_addr_manager_, so conn is copied
// for the first client before it is moved into the second.
HandlerDeviceManager::HandlerDeviceManager(rpc::ConnPtr conn,
                                           CallSettings calls,
                                           std::string app_id)
    : handler_(handler::NewApplicationManagerClient(conn)),
      dev_addr_manager_(lorawan::NewDevAddrManagerClient(std::move(conn))),
      calls_(std::move(calls)),
      app_id_(std::move(app_id)) {}

Result<DeviceList> HandlerDeviceManager::List(std::uint64_t limit, std::uint64_t offset) {
  handler::ApplicationIdentifier req;
  req.AppID = app_id_;
  TREVALON_ASSIGN_OR_RETURN(
      auto reply,
      handler_->GetDevicesForApplication(
          rpc::vklctx::OutgoingContextWithLimitAndOffset(calls_.NewCall().ctx(), limit, offset),
          req));
  DeviceList list;
  list.reserve(reply.Devices.size());
  for (const handler::Device& d : reply.Devices) list.push_back(SparseDeviceFromProto(d));
  return list;
}

Result<Device> HandlerDeviceManager::Get(std::string_view dev_id) {
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  TREVALON_ASSIGN_OR_RETURN(auto reply, handler_->GetDevice(calls_.NewCall().ctx(), req));
  Device device = DeviceFromProto(reply);
  // shared_from_this needs the manager to be owned by a shared_ptr already; on one made any other
  // way it throws.
  device.SetManager(shared_from_this());
  return device;
}

Error HandlerDeviceManager::Set(Device& device) {
  // Must precede ToProto, which copies AppID into both the message and its LoRaWAN part.
  if (device.AppID != app_id_) device.AppID = app_id_;
  handler::Device req;
  ToProto(device, req);
  return handler_->SetDevice(calls_.NewCall().ctx(), req).error();
}

Error HandlerDeviceManager::Delete(std::string_view dev_id) {
  handler::DeviceIdentifier req;
  req.AppID = app_id_;
  req.DevID = std::string(dev_id);
  return handler_->DeleteDevice(calls_.NewCall().ctx(), req).error();
}

Result<core::DevAddr> HandlerDeviceManager::GetDevAddr(std::vector<std::string> usages) {
  lorawan::DevAddrRequest req;
  req.Usage = std::move(usages);
  TREVALON_ASSIGN_OR_RETURN(auto reply, dev_addr_manager_->GetDevAddr(calls_.NewCall().ctx(), req));
  return reply.DevAddr;
}

Error Device::PersonalizeFunc(const KeyFunc& keys) {
  if (manager_ == nullptr) {
    Panic(
        "vkl-sdk: you can not update new devices. Use the Get() function to retrieve the device "
        "from the server first.");
  }
  // GetDevAddr is not part of the DeviceManager interface, hence the downcast.
  auto* manager = dynamic_cast<HandlerDeviceManager*>(manager_.get());
  if (manager == nullptr) Panic("vkl-sdk: you can only personalize devices on Vornakel");

  ActivationConstraints = AddActivationConstraint(ActivationConstraints, "abp");
  // The constraints double as the usages of the address request: "local" becomes "local,abp" above
  // and is split into {"local", "abp"}.
  std::vector<std::string> usages;
  std::string_view rest = ActivationConstraints;
  while (true) {
    const std::size_t comma = rest.find(',');
    usages.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // The address comes first because the key function takes it as input. If this call fails,
  // address and keys keep their old values, but the record already lists "abp".
  TREVALON_ASSIGN_OR_RETURN(auto addr, manager->GetDevAddr(std::move(usages)));
  DevAddr = addr;
  auto [nwk_s_key, app_s_key] = keys(addr);
  NwkSKey = nwk_s_key;
  AppSKey = app_s_key;
  return Update();
}

}  // namespace trevalon::sdk
