// The handler's device messages: a device's name, its registration with the LoRaWAN record as the
// one variant of its choice, and a list of registrations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/protocol/lorawan/device.h"
#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

struct DeviceIdentifier {
  TREVALON_MESSAGE(DeviceIdentifier)
  static constexpr std::string_view kTypeName = "handler.DeviceIdentifier";

  std::string AppID{};
  std::string DevID{};

  // AppID, then DevID, must be valid IDs.
  Error Validate() const;
};

// The LoRaWAN variant of a device's choice. The record may be missing: the variant then writes
// nothing and fails validation.
struct Device_LoRaWANDevice {
  TREVALON_MESSAGE(Device_LoRaWANDevice)
  wire::Owned<protocol::lorawan::Device> LoRaWANDevice{};

  // "LoRaWANDevice not valid: can not be empty" for a missing record, "Invalid LoRaWANDevice: "
  // and the record's own failure for one that fails its check.
  Error Validate() const;
};

struct Device {
  TREVALON_MESSAGE(Device)
  static constexpr std::string_view kTypeName = "handler.Device";

  std::string AppID{};
  std::string DevID{};
  // The choice "device": nothing, or the LoRaWAN variant (field 3). The member has the message's
  // name, as the API names it.
  std::variant<std::monostate, Device_LoRaWANDevice> Device{};
  float Latitude = 0;  // written when it compares unequal to zero (so NaN is written, -0 not)
  float Longitude = 0;
  std::int32_t Altitude = 0;  // a negative altitude takes ten bytes on the wire
  std::map<std::string, std::string> Attributes{};
  std::string Description{};

  // AppID and DevID must be valid IDs, then the choice must hold a valid variant: "Device not
  // valid: can not be empty" or "Invalid Device: " and the variant's failure.
  Error Validate() const;
};

struct DeviceList {
  TREVALON_MESSAGE(DeviceList)
  static constexpr std::string_view kTypeName = "handler.DeviceList";

  wire::List<handler::Device> Devices{};
};

// Getters that work on a missing message: the zero value then.
inline const auto& GetAppID(const DeviceIdentifier* m) {
  return wire::Get<&DeviceIdentifier::AppID>(m);
}
inline const auto& GetDevID(const DeviceIdentifier* m) {
  return wire::Get<&DeviceIdentifier::DevID>(m);
}
inline const auto& GetAppID(const Device* m) { return wire::Get<&Device::AppID>(m); }
inline const auto& GetDevID(const Device* m) { return wire::Get<&Device::DevID>(m); }
// The choice; empty for a missing message.
inline const auto& GetDevice(const Device* m) { return wire::Get<&Device::Device>(m); }
// The record of the LoRaWAN variant; null for a missing message, an empty choice or a variant
// without a record.
const protocol::lorawan::Device* GetLoRaWANDevice(const Device* m);
inline auto GetLatitude(const Device* m) { return wire::Get<&Device::Latitude>(m); }
inline auto GetLongitude(const Device* m) { return wire::Get<&Device::Longitude>(m); }
inline auto GetAltitude(const Device* m) { return wire::Get<&Device::Altitude>(m); }
inline const auto& GetAttributes(const Device* m) { return wire::Get<&Device::Attributes>(m); }
inline const auto& GetDescription(const Device* m) { return wire::Get<&Device::Description>(m); }
inline const auto& GetDevices(const DeviceList* m) { return wire::Get<&DeviceList::Devices>(m); }

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DeviceIdentifier>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Device_LoRaWANDevice>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Device>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DeviceList>;
