// The start-up of the api package: the statistics messages' decoding errors, the ID pattern, then
// the registration of the statistics messages and their file.
#pragma once

#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api {

// Runs once per process; ValidID and the checks that use it run it themselves when needed.
void Init();

// The file of the statistics messages.
inline constexpr std::string_view kApiFile = "api/api.proto";

// The decoding errors of api/api.proto, set by Init(): "proto: negative length found during
// unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthApi;
extern Error ErrIntOverflowApi;

namespace internal {
// The registrations of api/api.proto's message types, in schema order, before the file's.
void RegisterStatsMessages();
}  // namespace internal

}  // namespace trevalon::api
