// The start-up of the discovery package: its decoding error values and its registrations.
#pragma once

#include <string_view>

#include "api/wire/wire.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// Runs once per process, before any discovery message is decoded or looked up by name: first the
// start-ups of the connection pool and the identifier types, then the two error values, then the
// message types in the schema's order, then the schema's compressed descriptor.
void Init();

// Set once by Init(), before any discovery message is decoded: "proto: negative length
// found during unmarshaling" and "proto: integer overflow". Every decoder of the package returns
// these.
extern Error ErrInvalidLengthDiscovery;
extern Error ErrIntOverflowDiscovery;

// The file every discovery message is declared in.
inline constexpr std::string_view kDiscoveryFile = "api/discovery/discovery.proto";

namespace internal {
// The decoding errors' file, shared by the tables of every discovery message.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDiscovery,
                                        .int_overflow = &ErrIntOverflowDiscovery,
                                        .file = kDiscoveryFile,
                                        .name = "discovery"};

// The registrations of each header's message types, in the schema's order; run by Init().
void RegisterAnnouncementMessages();
void RegisterRequestMessages();
}  // namespace internal

}  // namespace trevalon::api::discovery
