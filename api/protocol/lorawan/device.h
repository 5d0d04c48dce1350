// The LoRaWAN device record (lorawan.Device) and its key (lorawan.DeviceIdentifier): the LoRaWAN
// half of a device's registration on a handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "core/types/dev_addr.h"
#include "core/types/eui.h"
#include "core/types/keys.h"
#include "core/types/nonces.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// The decoding errors of the device file, set by Init(): "proto: negative length found during
// unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthDevice;
extern Error ErrIntOverflowDevice;

struct DeviceIdentifier : wire::Message<DeviceIdentifier> {
  static constexpr std::string_view kTypeName = "lorawan.DeviceIdentifier";

  core::AppEUI AppEUI;  // always written, also when zero
  core::DevEUI DevEUI;

  // "AppEUI not valid: can not be empty" or the same for DevEUI.
  Error Validate() const;
};

struct Device : wire::Message<Device> {
  static constexpr std::string_view kTypeName = "lorawan.Device";

  core::AppEUI AppEUI;
  core::DevEUI DevEUI;
  std::string AppID;
  std::string DevID;
  // Present or missing; a present zero value differs from a missing one.
  std::optional<core::DevAddr> DevAddr;
  std::optional<core::NwkSKey> NwkSKey;
  std::optional<core::AppSKey> AppSKey;
  std::optional<core::AppKey> AppKey;
  std::uint32_t FCntUp = 0;
  std::uint32_t FCntDown = 0;
  bool DisableFCntCheck = false;
  bool Uses32BitFCnt = false;
  std::string ActivationConstraints;  // comma-separated words, such as "abp"
  std::vector<core::DevNonce> UsedDevNonces;
  std::vector<core::AppNonce> UsedAppNonces;
  std::int64_t LastSeen = 0;  // Unix time in nanoseconds, 0 when never seen

  // The EUIs must be set and the IDs valid: the first failure as an invalid argument.
  Error Validate() const;
};

// Getters that work on a missing record: the zero value then.
core::AppEUI GetAppEUI(const DeviceIdentifier* m);
core::DevEUI GetDevEUI(const DeviceIdentifier* m);
core::AppEUI GetAppEUI(const Device* m);
core::DevEUI GetDevEUI(const Device* m);
const std::string& GetAppID(const Device* m);
const std::string& GetDevID(const Device* m);
const std::string& GetActivationConstraints(const Device* m);
std::uint32_t GetFCntUp(const Device* m);
std::uint32_t GetFCntDown(const Device* m);
bool GetDisableFCntCheck(const Device* m);
bool GetUses32BitFCnt(const Device* m);
std::int64_t GetLastSeen(const Device* m);
// The value, or the all-zero value when the record or the value is missing.
core::DevAddr GetDevAddr(const Device* m);
core::NwkSKey GetNwkSKey(const Device* m);
core::AppSKey GetAppSKey(const Device* m);
core::AppKey GetAppKey(const Device* m);

namespace internal {
void SetDeviceErrors();
void RegisterDeviceFile();
}  // namespace internal

}  // namespace trevalon::api::protocol::lorawan

extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::DeviceIdentifier>;
extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::Device>;
