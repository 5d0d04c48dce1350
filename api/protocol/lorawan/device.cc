/*
 * Binds the device record and its key to the wire engine and validates them. The tables tie a
 * field number and an encoding to each struct member, and the engine works from them when it
 * encodes, decodes, compares or prints. Validation is separate: decoding accepts a record with
 * zero EUIs or empty IDs, so a caller that needs a usable record has to call Validate() itself.
 */
#include "api/protocol/lorawan/device.h"

#include "api/protocol/lorawan/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

namespace {
// Both tables share this entry, so a decoding failure in either message yields the same error
// values, which Init() must have set first.
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDevice,
                                 .int_overflow = &ErrIntOverflowDevice,
                                 .file = kDeviceFile,
                                 .name = "lorawan"};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

using protocol::lorawan::Device;
using protocol::lorawan::DeviceIdentifier;

TREVALON_TABLE(DeviceIdentifier,
               protocol::lorawan::kPackage,
               TREVALON_FIELD(Fixed, 1, AppEUI),
               TREVALON_FIELD(Fixed, 2, DevEUI));

// The numbers are the wire contract and must stay as they are. They jump from 15 to 21; input with
// field 16 is skipped as unknown. The order here is also the order of the text form and of
// comparison, so it decides which difference is reported first.
TREVALON_TABLE(Device,
               protocol::lorawan::kPackage,
               TREVALON_FIELD(Fixed, 1, AppEUI),
               TREVALON_FIELD(Fixed, 2, DevEUI),
               TREVALON_FIELD(Text, 3, AppID),
               TREVALON_FIELD(Text, 4, DevID),
               TREVALON_FIELD(OptionalFixed, 5, DevAddr),
               TREVALON_FIELD(OptionalFixed, 6, NwkSKey),
               TREVALON_FIELD(OptionalFixed, 7, AppSKey),
               TREVALON_FIELD(OptionalFixed, 8, AppKey),
               TREVALON_FIELD(Uint32, 9, FCntUp),
               TREVALON_FIELD(Uint32, 10, FCntDown),
               TREVALON_FIELD(Bool, 11, DisableFCntCheck),
               TREVALON_FIELD(Bool, 12, Uses32BitFCnt),
               TREVALON_FIELD(Text, 13, ActivationConstraints),
               TREVALON_FIELD(RepeatedFixed, 14, UsedDevNonces),
               TREVALON_FIELD(RepeatedFixed, 15, UsedAppNonces),
               TREVALON_FIELD(Int64, 21, LastSeen));

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

// An all-zero EUI counts as empty, so a default-constructed identifier fails on AppEUI.
Error DeviceIdentifier::Validate() const {
  if (AppEUI.IsEmpty()) return errors::NewErrInvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return errors::NewErrInvalidArgument("DevEUI", "can not be empty");
  return Error();
}

Error Device::Validate() const {
  if (AppEUI.IsEmpty()) return errors::NewErrInvalidArgument("AppEUI", "can not be empty");
  if (DevEUI.IsEmpty()) return errors::NewErrInvalidArgument("DevEUI", "can not be empty");
  // Returns at once when AppID is bad, so DevID is checked only after AppID has passed.
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmptyAndValidID(DevID, "DevID");
}

namespace internal {

// Key first, then record: their descriptor indexes are 0 and 1.
void RegisterDeviceFile() { wire::Register<DeviceIdentifier, Device>(); }

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
