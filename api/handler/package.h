// What every message of the handler package shares: its two decoding error values.
#pragma once

#include "api/wire/wire.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

// Set once by Init(), before any handler message is decoded: "proto: negative length found during
// unmarshaling" and "proto: integer overflow". Every decoder of the package returns these values.
extern Error ErrInvalidLengthHandler;
extern Error ErrIntOverflowHandler;

// The file every handler message is declared in.
inline constexpr std::string_view kHandlerFile = "api/handler/handler.proto";

namespace internal {
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthHandler,
                                        .int_overflow = &ErrIntOverflowHandler,
                                        .file = kHandlerFile};

// The registrations of each file's message types, in the schema's order; run by Init().
void RegisterStatusMessages();
void RegisterApplicationMessages();
void RegisterDeviceMessages();
void RegisterDryRunMessages();
}  // namespace internal

}  // namespace trevalon::api::handler
