// The start-up of the trace package: its decoding error values, its random source of trace
// identifiers and its registrations.
#pragma once

namespace trevalon::api::trace {

// Runs once per process: the seeded pseudo-random package's start-up, the two error values, the
// random source (seeded with the current time in nanoseconds), then the registration of
// "trace.Trace" and of the schema's compressed descriptor. GenID and WithEvent run it themselves.
void Init();

}  // namespace trevalon::api::trace
