// The start-up of the discovery package: its decoding error values and its registrations.
#pragma once

#include <string_view>

#include "api/wire/wire.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// Runs once per process, before any discovery message is decoded or looked up by name: first the
// start-ups of the connection pool and the identifier types, then the two error values, then the
// message types in the schema's order, then the schema's compressed descriptor. It lives with the
// client stub, which links the connection pool.
void Init();

// The same start-up without the connection pool's, for users of the messages that dial nothing (it
// lives in the messages' target, which does not link grpc++); Init() runs it.
void InitMessages();

// Set once by InitMessages(), before any discovery message is decoded: "proto: negative length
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
                                        .file = kDiscoveryFile};

// The registrations of each header's message types, in the schema's order; run by InitMessages().
void RegisterAnnouncementMessages();
void RegisterRequestMessages();
}  // namespace internal

}  // namespace trevalon::api::discovery
