// The start-up of the lorawan package: its decoding error values and its registrations.
#pragma once

#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// Runs once per process, before any message of the package is decoded or looked up by name.
void Init();

// The files of the package.
inline constexpr std::string_view kDeviceFile = "api/protocol/lorawan/device.proto";
inline constexpr std::string_view kDeviceAddressFile = "api/protocol/lorawan/device_address.proto";
inline constexpr std::string_view kLorawanFile = "api/protocol/lorawan/lorawan.proto";

// The decoding errors of each file of the package, set by Init(): "proto: negative length found
// during unmarshaling" and "proto: integer overflow". The device file's:
extern Error ErrInvalidLengthDevice;
extern Error ErrIntOverflowDevice;
// The device-address file's:
extern Error ErrInvalidLengthDeviceAddress;
extern Error ErrIntOverflowDeviceAddress;
// The frame file's:
extern Error ErrInvalidLengthLorawan;
extern Error ErrIntOverflowLorawan;

namespace internal {
// The registrations of each file, after the decoding errors and before the file's own: its message
// types, then its enumerations.
void RegisterDeviceFile();
void RegisterDeviceAddressFile();
void RegisterLorawanFile();
}  // namespace internal

}  // namespace trevalon::api::protocol::lorawan
