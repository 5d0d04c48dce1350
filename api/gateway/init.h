// The start-up of the gateway package: its error values and its registrations.
#pragma once

#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api::gateway {

// Runs once per process, before any gateway record is decoded, validated or looked up by name.
void Init();

// The file every gateway record is declared in.
inline constexpr std::string_view kGatewayFile = "api/gateway/gateway.proto";

// The decoding errors of api/gateway/gateway.proto, set by Init(): "proto: negative length found
// during unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthGateway;
extern Error ErrIntOverflowGateway;

namespace internal {
// The start-up's steps after the decoding errors, before the file's registration: the location
// errors, then the registrations of the message types and the enumeration.
void SetGatewayErrors();
void RegisterGatewayMessages();
}  // namespace internal

}  // namespace trevalon::api::gateway
