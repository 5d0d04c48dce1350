// The start-up of the handler package: its decoding error values and its registrations.
#pragma once

#include <string_view>

#include "api/wire/wire.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

// Runs once per process, before any handler message is decoded or looked up by name: first the
// start-ups of the packages the handler messages use, then the two error values, then the message
// types in the schema's order, then the schema's compressed descriptor.
void Init();

// Set once by Init(), before any handler message is decoded: "proto: negative length found during
// unmarshaling" and "proto: integer overflow". Every decoder of the package returns these values.
extern Error ErrInvalidLengthHandler;
extern Error ErrIntOverflowHandler;

// The file every handler message is declared in.
inline constexpr std::string_view kHandlerFile = "api/handler/handler.proto";

namespace internal {
// The decoding errors' file, shared by the tables of every handler message.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthHandler,
                                        .int_overflow = &ErrIntOverflowHandler,
                                        .file = kHandlerFile,
                                        .name = "handler"};

// The registrations of each header's message types, in the schema's order; run by Init().
void RegisterStatusMessages();
void RegisterApplicationMessages();
void RegisterDeviceMessages();
void RegisterDryRunMessages();
}  // namespace internal

}  // namespace trevalon::api::handler
