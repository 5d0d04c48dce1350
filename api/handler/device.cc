/*
 * Describes the device messages to the wire engine as tables of field numbers and kinds, and adds
 * their checks and registration. Validation is a separate step after decoding: Unmarshal accepts a
 * device with empty IDs or an empty choice, and Validate then reports the first problem it meets.
 */
#include "api/handler/device.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::Device;
using handler::Device_LoRaWANDevice;
using handler::DeviceIdentifier;
using handler::DeviceList;

TREVALON_TABLE(DeviceIdentifier,
               handler::internal::kPackage,
               TREVALON_FIELD(Text, 1, AppID),
               TREVALON_FIELD(Text, 2, DevID));

// The record prints under the name that the handler's texts give the other package's type.
TREVALON_TABLE(Device_LoRaWANDevice,
               handler::internal::kPackage,
               TREVALON_FIELD(OptionalMessage, 3, LoRaWANDevice, "lorawan1.Device"));

// The choice stands between fields 2 and 10 because its variant is field 3, and the encoded bytes
// are expected in number order.
TREVALON_TABLE(Device,
               handler::internal::kPackage,
               TREVALON_FIELD(Text, 1, AppID),
               TREVALON_FIELD(Text, 2, DevID),
               TREVALON_ONEOF(Device),
               TREVALON_FIELD(Float, 10, Latitude),
               TREVALON_FIELD(Float, 11, Longitude),
               TREVALON_FIELD(Int32, 12, Altitude),
               TREVALON_FIELD(StringMap, 13, Attributes),
               TREVALON_FIELD(Text, 20, Description));

TREVALON_TABLE(DeviceList,
               handler::internal::kPackage,
               TREVALON_FIELD(RepeatedMessage, 1, Devices));

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error DeviceIdentifier::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmptyAndValidID(DevID, "DevID");
}

Error Device_LoRaWANDevice::Validate() const {
  return NotNilAndValid(LoRaWANDevice, "LoRaWANDevice");
}

Error Device::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(DevID, "DevID"));
  // Inside this function Device means the member, which hides the struct's own name.
  if (const auto* variant = std::get_if<Device_LoRaWANDevice>(&Device)) {
    return NotNilAndValid(*variant, "Device");
  }
  // Passing null for an empty choice yields "Device not valid: can not be empty", without the
  // "Invalid Device: " prefix of a failing variant.
  return NotNilAndValid(nullptr, "Device");
}

namespace internal {

// Device_LoRaWANDevice is not in this list; it declares no kTypeName.
void RegisterDeviceMessages() { wire::Register<DeviceIdentifier, Device, DeviceList>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
