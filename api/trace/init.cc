/*
 * Brings up the state the trace package shares: its two decoding errors, its random source and its
 * registrations. Init() fills them in one guarded run, and Rand() then hands out the source by
 * reference.
 */
#include "api/trace/init.h"

#include <chrono>
#include <memory>

#include "api/schema/descriptors.h"
#include "api/trace/trace.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "shared-utils/pseudorandom/pseudorandom.h"
#include "utils/errors/error.h"
#include "utils/startup/startup.h"

namespace trevalon::api::trace {

Error ErrInvalidLengthTrace;
Error ErrIntOverflowTrace;

namespace {
// A source of its own, not the pseudo-random package's process-wide one.
std::unique_ptr<random::Interface> rand_source;
}  // namespace

random::Interface& internal::Rand() {
  // Stops with a clear message instead of dereferencing a null pointer. GenID avoids this by
  // calling Init() first.
  if (!rand_source) Panic("api/trace: the random source was used before the package's start-up");
  return *rand_source;
}

void Init() {
  static Startup startup;
  startup.Run("api/trace", [] {
    pseudorandom::Init();
    wire::SetDecodingErrors(ErrInvalidLengthTrace, ErrIntOverflowTrace);
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Made before the registrations, and owned here until the process ends.
    rand_source = pseudorandom::New(static_cast<std::int64_t>(now.count()));
    internal::RegisterTraceMessages();
    wire::RegisterFile(kTraceFile, schema::CompressedDescriptor(kTraceFile));
  });
}

}  // namespace trevalon::api::trace
