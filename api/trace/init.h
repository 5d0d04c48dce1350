// The start-up of the trace package: its decoding error values, its random source of trace
// identifiers and its registrations.
#pragma once

#include "utils/errors/error.h"

namespace trevalon::random {
class Interface;
}  // namespace trevalon::random

namespace trevalon::api::trace {

// Runs once per process: the seeded pseudo-random package's start-up, the two error values, the
// random source (seeded with the current time in nanoseconds), then the registration of
// "trace.Trace" and of the schema's compressed descriptor. GenID and WithEvent run it themselves.
void Init();

// Set once by Init(), before any trace is decoded: "proto: negative length found during
// unmarshaling" and "proto: integer overflow". Decoding returns these values themselves.
extern Error ErrInvalidLengthTrace;
extern Error ErrIntOverflowTrace;

namespace internal {
// The package's own seeded source of trace identifiers, made by Init(); it locks itself.
random::Interface& Rand();
// The registration of the message type; run by Init().
void RegisterTraceMessages();
}  // namespace internal

}  // namespace trevalon::api::trace
