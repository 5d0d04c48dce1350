// The application client's device records: SparseDevice (identity, keys, location, attributes),
// Device (with frame counters, flags, activation constraints and last-seen time, bound to the
// device manager that fetched it) and DeviceList, with their JSON forms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/keys.h"
#include "utils/errors/error.h"

namespace trevalon::sdk {

class DeviceManager;
struct Device;

// A point in time to the nanosecond; absent stands for the zero time, "never".
using Timestamp = std::optional<std::chrono::sys_time<std::chrono::nanoseconds>>;

// A device record without counters.
struct SparseDevice {
  std::string AppID;
  std::string DevID;
  core::AppEUI AppEUI;
  core::DevEUI DevEUI;
  std::string Description;
  std::optional<core::DevAddr> DevAddr;
  std::optional<core::NwkSKey> NwkSKey;
  std::optional<core::AppSKey> AppSKey;
  std::optional<core::AppKey> AppKey;
  float Latitude = 0;
  float Longitude = 0;
  std::int32_t Altitude = 0;
  std::map<std::string, std::string> Attributes;

  // A new record without a manager holding a copy of these fields; counters zero, flags false,
  // constraints empty, last seen never.
  Device AsDevice() const;
};

// A full device record. Records belong to their holder and are not guarded: one shared between
// threads is serialised by its users.
struct Device : SparseDevice {
  std::uint32_t FCntUp = 0;
  std::uint32_t FCntDown = 0;
  bool DisableFCntCheck = false;
  bool Uses32BitFCnt = false;
  // Comma-separated activation constraint names, such as "abp".
  std::string ActivationConstraints;
  // When the network last saw the device, in the local time zone when printed.
  Timestamp LastSeen;

  Device() = default;
  explicit Device(SparseDevice sparse) : SparseDevice(std::move(sparse)) {}

  // True while the record has no manager.
  bool IsNew() const { return manager_ == nullptr; }
  const std::shared_ptr<DeviceManager>& Manager() const { return manager_; }
  // Binds the record to `manager`. Stops the process with "vkl-sdk: you can not change the device
  // manager" when it is bound to another one; binding it again to its own manager changes nothing.
  void SetManager(std::shared_ptr<DeviceManager> manager);

  // Set through the record's manager. A new record stops the process with "vkl-sdk: you can not
  // update new devices".
  [[nodiscard]] Error Update();
  // Deletes the record's DevID through its manager; a new record stops the process as Update does.
  [[nodiscard]] Error Delete();

  // Activation by personalisation: adds the constraint "abp", asks the network's device-address
  // manager for an address for the constraints, sets the session keys that `keys` gives for that
  // address, and updates the record. A new record stops the process with "vkl-sdk: you can not
  // update new devices. Use the Get() function to retrieve the device from the server first."; a
  // record whose manager is not the application client's own stops it with "vkl-sdk: you can only
  // personalize devices on Vornakel". The address request's error is returned unchanged.
  using KeyFunc = std::function<std::pair<core::NwkSKey, core::AppSKey>(const core::DevAddr&)>;
  [[nodiscard]] Error PersonalizeFunc(const KeyFunc& keys);
  // PersonalizeFunc with two new random session keys from the secure random source.
  [[nodiscard]] Error PersonalizeRandom();
  // PersonalizeFunc with the given session keys.
  [[nodiscard]] Error Personalize(const core::NwkSKey& nwk_s_key, const core::AppSKey& app_s_key);

 private:
  std::shared_ptr<DeviceManager> manager_;
};

// The records of a listing, in the order listed; listed records carry no manager.
using DeviceList = std::vector<SparseDevice>;

// The list converted element by element with AsDevice.
std::vector<Device> AsDevices(const DeviceList& list);

// Adds a name to comma-separated activation constraints unless it is already one of them; an empty
// text is the empty list, so adding "abp" to it gives "abp".
std::string AddActivationConstraint(std::string_view constraints, std::string_view name);

// The JSON forms. Keys in order: "app_id", "dev_id", "app_eui", "dev_eui", then, each left out when
// empty, absent or zero, "description", "dev_addr", "nwk_s_key", "app_s_key", "app_key",
// "latitude", "longitude", "altitude", "attributes" (keys sorted); a Device adds "f_cnt_up",
// "f_cnt_down", "disable_f_cnt_check", "uses32_bit_f_cnt", "activation_constraints" and "last_seen"
// (RFC 3339 with up to nine fractional digits in the local zone, "0001-01-01T00:00:00Z" for never),
// always written. A latitude or longitude that is not a number fails with "json: unsupported value:
// NaN" (or +Inf, -Inf).
[[nodiscard]] Result<std::string> MarshalJSON(const SparseDevice& device);
[[nodiscard]] Result<std::string> MarshalJSON(const Device& device);
// Reads a JSON object into the record: keys that occur replace the fields, others are kept; unknown
// keys are passed over, and null leaves a field as it was. The manager is never part of the JSON.
[[nodiscard]] Error UnmarshalJSON(std::string_view json, SparseDevice& device);
[[nodiscard]] Error UnmarshalJSON(std::string_view json, Device& device);

}  // namespace trevalon::sdk
