#include "api/protocol/lorawan/device.h"

#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

namespace {
constexpr std::string_view kFile = "api/protocol/lorawan/device.proto";
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDevice,
                                 .int_overflow = &ErrIntOverflowDevice,
                                 .file = kFile};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

using protocol::lorawan::Device;
using protocol::lorawan::DeviceIdentifier;

template <>
struct SchemaOf<DeviceIdentifier> {
  static constexpr auto kValue =
      MakeSchema<DeviceIdentifier>("DeviceIdentifier",
                                   protocol::lorawan::kPackage,
                                   Fixed(1, "AppEUI", &DeviceIdentifier::AppEUI),
                                   Fixed(2, "DevEUI", &DeviceIdentifier::DevEUI));
};

template <>
struct SchemaOf<Device> {
  static constexpr auto kValue =
      MakeSchema<Device>("Device",
                         protocol::lorawan::kPackage,
                         Fixed(1, "AppEUI", &Device::AppEUI),
                         Fixed(2, "DevEUI", &Device::DevEUI),
                         Text(3, "AppID", &Device::AppID),
                         Text(4, "DevID", &Device::DevID),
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
                         Int64(21, "LastSeen", &Device::LastSeen));
};

template struct Engine<DeviceIdentifier>;
template struct Engine<Device>;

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
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmptyAndValidID(DevID, "DevID");
}

namespace internal {

void RegisterDeviceFile() {
  wire::Register<DeviceIdentifier, Device>();
  wire::RegisterFile(kFile, schema::CompressedDescriptor(kFile));
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
