// A stream client interceptor that wraps every client stream in a restarting stream: when opening
// the stream, or later receiving from it, fails with a retryable status code, the stream is opened
// again after a back-off and the request of a server-streaming call is sent again; a failed send
// is tried again after a back-off on the stream that is current then. Steps are logged through the
// default logger at debug level ("restartstream: ...").
#pragma once

#include <functional>
#include <vector>

#include "shared-utils/backoff/backoff.h"
#include "shared-utils/context/context.h"
#include "shared-utils/grpc/conn.h"
#include "utils/errors/error.h"

namespace trevalon::rpc::restartstream {

struct Settings {
  std::vector<GrpcCode> RetryableCodes;  // gRPC status codes that lead to a retry
  backoff::Config Backoff;               // spacing of the retries
};

// The codes Canceled, Unknown, DeadlineExceeded, Aborted and Unavailable, and a copy of
// backoff::DefaultConfig; filled by Init().
extern Settings DefaultSettings;

// "grpc: stream closed": a receive or send while there is no current stream.
const Error& ErrStreamClosed();

// Waits out a back-off: returns no error after `d`, or the context's error as soon as it ends.
using Sleeper = std::function<Error(const Context& ctx, Duration d)>;

// The interceptor. `sleep` replaces the back-off sleep (tests); by default it waits on the caller's
// context, so that a back-off ends when the call does. An opening that fails for good returns its
// error; the stream is then not handed out.
StreamInterceptor Interceptor(Settings settings, Sleeper sleep = nullptr);

// The package start-up: fills DefaultSettings and makes ErrStreamClosed.
void Init();

}  // namespace trevalon::rpc::restartstream
