#include "api/handler/device.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::Device;
using handler::Device_LoRaWANDevice;
using handler::DeviceIdentifier;
using handler::DeviceList;

template <>
struct SchemaOf<DeviceIdentifier> {
  static constexpr auto kValue =
      MakeSchema<DeviceIdentifier>("DeviceIdentifier",
                                   handler::internal::kPackage,
                                   Text(1, "AppID", &DeviceIdentifier::AppID),
                                   Text(2, "DevID", &DeviceIdentifier::DevID));
};

// The record prints under the name that the handler's texts give the other package's type.
template <>
struct SchemaOf<Device_LoRaWANDevice> {
  static constexpr auto kValue = MakeSchema<Device_LoRaWANDevice>(
      "Device_LoRaWANDevice",
      handler::internal::kPackage,
      OptionalMessage(3, "LoRaWANDevice", &Device_LoRaWANDevice::LoRaWANDevice, "lorawan1.Device"));
};

template <>
struct SchemaOf<Device> {
  static constexpr auto kValue =
      MakeSchema<Device>("Device",
                         handler::internal::kPackage,
                         Text(1, "AppID", &Device::AppID),
                         Text(2, "DevID", &Device::DevID),
                         Oneof("Device", &Device::Device),
                         Float(10, "Latitude", &Device::Latitude),
                         Float(11, "Longitude", &Device::Longitude),
                         Int32(12, "Altitude", &Device::Altitude),
                         StringMap(13, "Attributes", &Device::Attributes),
                         Text(20, "Description", &Device::Description));
};

template <>
struct SchemaOf<DeviceList> {
  static constexpr auto kValue =
      MakeSchema<DeviceList>("DeviceList",
                             handler::internal::kPackage,
                             RepeatedMessage(1, "Devices", &DeviceList::Devices));
};

template struct Engine<DeviceIdentifier>;
template struct Engine<Device_LoRaWANDevice>;
template struct Engine<Device>;
template struct Engine<DeviceList>;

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
  if (const auto* variant = std::get_if<Device_LoRaWANDevice>(&Device)) {
    return NotNilAndValid(*variant, "Device");
  }
  return NotNilAndValid(nullptr, "Device");
}

const protocol::lorawan::Device* GetLoRaWANDevice(const Device* m) {
  const auto* variant = std::get_if<Device_LoRaWANDevice>(&GetDevice(m));
  return variant == nullptr ? nullptr : variant->LoRaWANDevice.get();
}

namespace internal {

void RegisterDeviceMessages() { wire::Register<DeviceIdentifier, Device, DeviceList>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
