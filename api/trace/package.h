// What the trace package's files share: its decoding errors' package and its random source.
#pragma once

#include "api/trace/trace.h"
#include "api/wire/wire.h"
#include "shared-utils/random/random.h"

namespace trevalon::api::trace::internal {

inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthTrace,
                                        .int_overflow = &ErrIntOverflowTrace,
                                        .file = kTraceFile};

// The package's own seeded source of trace identifiers, made by Init(); it locks itself.
random::Interface& Rand();

// The registration of the message type; run by Init().
void RegisterTraceMessages();

}  // namespace trevalon::api::trace::internal
