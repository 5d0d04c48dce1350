// The LoRaWAN device record (lorawan.Device) and its key (lorawan.DeviceIdentifier): the LoRaWAN
// half of a device's registration on a handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/keys.h"
#include "core/nonces.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

struct DeviceIdentifier {
  TREVALON_MESSAGE(DeviceIdentifier)
  static constexpr std::string_view kTypeName = "lorawan.DeviceIdentifier";

  core::AppEUI AppEUI{};  // always written, also when zero
  core::DevEUI DevEUI{};

  // "AppEUI not valid: can not be empty" or the same for DevEUI.
  Error Validate() const;
};

struct Device {
  TREVALON_MESSAGE(Device)
  static constexpr std::string_view kTypeName = "lorawan.Device";

  core::AppEUI AppEUI{};
  core::DevEUI DevEUI{};
  std::string AppID{};
  std::string DevID{};
  // Present or missing; a present zero value differs from a missing one.
  std::optional<core::DevAddr> DevAddr{};
  std::optional<core::NwkSKey> NwkSKey{};
  std::optional<core::AppSKey> AppSKey{};
  std::optional<core::AppKey> AppKey{};
  std::uint32_t FCntUp = 0;
  std::uint32_t FCntDown = 0;
  bool DisableFCntCheck = false;
  bool Uses32BitFCnt = false;
  std::string ActivationConstraints{};  // comma-separated words, such as "abp"
  std::vector<core::DevNonce> UsedDevNonces{};
  std::vector<core::AppNonce> UsedAppNonces{};
  std::int64_t LastSeen = 0;  // Unix time in nanoseconds, 0 when never seen

  // The EUIs must be set and the IDs valid: the first failure as an invalid argument.
  Error Validate() const;
};

// Getters that work on a missing record: the zero value then.
TREVALON_GET_COPY(DeviceIdentifier, AppEUI)
TREVALON_GET_COPY(DeviceIdentifier, DevEUI)
TREVALON_GET_COPY(Device, AppEUI)
TREVALON_GET_COPY(Device, DevEUI)
TREVALON_GET_REF(Device, AppID)
TREVALON_GET_REF(Device, DevID)
TREVALON_GET_REF(Device, ActivationConstraints)
TREVALON_GET_COPY(Device, FCntUp)
TREVALON_GET_COPY(Device, FCntDown)
TREVALON_GET_COPY(Device, DisableFCntCheck)
TREVALON_GET_COPY(Device, Uses32BitFCnt)
TREVALON_GET_COPY(Device, LastSeen)
// The value, or the all-zero value when the record or the value is missing.
TREVALON_GET_OPTIONAL(Device, DevAddr)
TREVALON_GET_OPTIONAL(Device, NwkSKey)
TREVALON_GET_OPTIONAL(Device, AppSKey)
TREVALON_GET_OPTIONAL(Device, AppKey)

}  // namespace trevalon::api::protocol::lorawan

extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::DeviceIdentifier>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::Device>;
