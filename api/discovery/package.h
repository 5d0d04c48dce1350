// What every message of the discovery package shares: its two decoding error values.
#pragma once

#include <string_view>

#include "api/wire/wire.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// Set once by Init(), before any discovery message is decoded: "proto: negative length found
// during unmarshaling" and "proto: integer overflow". Every decoder of the package returns these.
extern Error ErrInvalidLengthDiscovery;
extern Error ErrIntOverflowDiscovery;

// The file every discovery message is declared in.
inline constexpr std::string_view kDiscoveryFile = "api/discovery/discovery.proto";

namespace internal {
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDiscovery,
                                        .int_overflow = &ErrIntOverflowDiscovery,
                                        .file = kDiscoveryFile};

// The registrations of each file's message types, in the schema's order; run by Init().
void RegisterAnnouncementMessages();
void RegisterRequestMessages();
}  // namespace internal

}  // namespace trevalon::api::discovery
