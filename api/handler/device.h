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
TREVALON_GET_REF(DeviceIdentifier, AppID)
TREVALON_GET_REF(DeviceIdentifier, DevID)
TREVALON_GET_REF(Device, AppID)
TREVALON_GET_REF(Device, DevID)
// The choice; empty for a missing message.
TREVALON_GET_REF(Device, Device)
// The record of the LoRaWAN variant; null for a missing message, an empty choice or a variant
// without a record.
TREVALON_GET_CHOICE(Device, Device, Device_LoRaWANDevice, LoRaWANDevice)
TREVALON_GET_COPY(Device, Latitude)
TREVALON_GET_COPY(Device, Longitude)
TREVALON_GET_COPY(Device, Altitude)
TREVALON_GET_REF(Device, Attributes)
TREVALON_GET_REF(Device, Description)
TREVALON_GET_REF(DeviceList, Devices)

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DeviceIdentifier>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Device_LoRaWANDevice>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Device>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DeviceList>;
