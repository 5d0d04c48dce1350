#include "api/protocol/lorawan/device.h"

#include "api/schema/descriptors.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

Error ErrInvalidLengthDevice;
Error ErrIntOverflowDevice;

namespace {
constexpr wire::Package kPackage{&ErrInvalidLengthDevice, &ErrIntOverflowDevice};
constexpr std::string_view kFile = "api/protocol/lorawan/device.proto";
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

using protocol::lorawan::Device;
using protocol::lorawan::DeviceIdentifier;

template <>
struct SchemaOf<DeviceIdentifier> {
  static constexpr auto kValue =
      MakeSchema<DeviceIdentifier>("DeviceIdentifier", protocol::lorawan::kPackage,
                                   Fixed(1, "AppEUI", &DeviceIdentifier::AppEUI),
                                   Fixed(2, "DevEUI", &DeviceIdentifier::DevEUI))
          .In(protocol::lorawan::kFile, {0});
};

template <>
struct SchemaOf<Device> {
  static constexpr auto kValue =
      MakeSchema<Device>("Device", protocol::lorawan::kPackage,
                         Fixed(1, "AppEUI", &Device::AppEUI), Fixed(2, "DevEUI", &Device::DevEUI),
                         Text(3, "AppID", &Device::AppID), Text(4, "DevID", &Device::DevID),
                         OptionalFixed(5, "DevAddr", &Device::DevAddr),
                         OptionalFixed(6, "NwkSKey", &Device::NwkSKey),
                         OptionalFixed(7, "AppSKey", &Device::AppSKey),
                         OptionalFixed(8, "AppKey", &Device::AppKey),
                         Uint32(9, "FCntUp", &Device::FCntUp),
                         Uint32(10, "FCntDown", &Device::FCntDown),
                         Bool(11, "DisableFCntCheck", &Device::DisableFCntCheck),
                         Bool(12, "Uses32BitFCnt", &Device::Uses32BitFCnt),
                         Text(13, "ActivationConstraints", &Device::ActivationConstraints),
                         RepeatedFixed(14, "UsedDevNonces", &Device::UsedDevNonces),
                         RepeatedFixed(15, "UsedAppNonces", &Device::UsedAppNonces),
                         Int64(21, "LastSeen", &Device::LastSeen))
          .In(protocol::lorawan::kFile, {1});
};

template class Message<DeviceIdentifier>;
template class Message<Device>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

Error DeviceIdentifier::Validate() const {
  if (AppEUI.IsEmpty()) return utils::errors::NewErrInvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return utils::errors::NewErrInvalidArgument("DevEUI", "can not be empty");
  return Error();
}

Error Device::Validate() const {
  if (AppEUI.IsEmpty()) return utils::errors::NewErrInvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return utils::errors::NewErrInvalidArgument("DevEUI", "can not be empty");
  if (Error err = NotEmptyAndValidID(AppID, "AppID"); err) return err;
  return NotEmptyAndValidID(DevID, "DevID");
}

core::AppEUI GetAppEUI(const DeviceIdentifier* m) { return wire::Get<&DeviceIdentifier::AppEUI>(m); }
core::DevEUI GetDevEUI(const DeviceIdentifier* m) { return wire::Get<&DeviceIdentifier::DevEUI>(m); }
core::AppEUI GetAppEUI(const Device* m) { return wire::Get<&Device::AppEUI>(m); }
core::DevEUI GetDevEUI(const Device* m) { return wire::Get<&Device::DevEUI>(m); }
const std::string& GetAppID(const Device* m) { return wire::Get<&Device::AppID>(m); }
const std::string& GetDevID(const Device* m) { return wire::Get<&Device::DevID>(m); }
const std::string& GetActivationConstraints(const Device* m) {
  return wire::Get<&Device::ActivationConstraints>(m);
}
std::uint32_t GetFCntUp(const Device* m) { return wire::Get<&Device::FCntUp>(m); }
std::uint32_t GetFCntDown(const Device* m) { return wire::Get<&Device::FCntDown>(m); }
bool GetDisableFCntCheck(const Device* m) { return wire::Get<&Device::DisableFCntCheck>(m); }
bool GetUses32BitFCnt(const Device* m) { return wire::Get<&Device::Uses32BitFCnt>(m); }
std::int64_t GetLastSeen(const Device* m) { return wire::Get<&Device::LastSeen>(m); }
core::DevAddr GetDevAddr(const Device* m) { return wire::GetValue<&Device::DevAddr>(m); }
core::NwkSKey GetNwkSKey(const Device* m) { return wire::GetValue<&Device::NwkSKey>(m); }
core::AppSKey GetAppSKey(const Device* m) { return wire::GetValue<&Device::AppSKey>(m); }
core::AppKey GetAppKey(const Device* m) { return wire::GetValue<&Device::AppKey>(m); }

namespace internal {

void SetDeviceErrors() {
  ErrInvalidLengthDevice = Error::New("proto: negative length found during unmarshaling");
  ErrIntOverflowDevice = Error::New("proto: integer overflow");
}

void RegisterDeviceFile() {
  wire::Register<DeviceIdentifier>();
  wire::Register<Device>();
  wire::RegisterFile(kFile, schema::CompressedDescriptor(kFile));
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
