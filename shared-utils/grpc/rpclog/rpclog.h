// Client interceptors that log each gRPC call and stream at debug level ("rpc-client: ..."): the
// method, selected metadata, the kind of credentials, for unary calls the duration, and the
// outcome. The access key itself is never logged.
#pragma once

#include <array>
#include <string_view>

#include "shared-utils/context/context.h"
#include "shared-utils/grpc/conn.h"
#include "shared-utils/log/log.h"

namespace trevalon::rpc::rpclog {

// The metadata keys copied into log fields, in this order.
inline constexpr std::array<std::string_view, 5> MDLogFields = {
    "id", "service-name", "service-version", "limit", "offset"};

// Logs through `logger`, or, when none is given, through the process-wide default logger as it is
// at each call.
UnaryInterceptor UnaryClientInterceptor(log::Logger logger = nullptr);
// Logs the opening of each stream, and its end from a watcher that waits for the stream's context.
StreamInterceptor StreamClientInterceptor(log::Logger logger = nullptr);

// The log fields of a call: "caller-ip" and "auth-type" from the peer, the MDLogFields keys that
// the metadata holds (several values joined with ","), and "auth-type" = "key" and/or "token" when
// those keys hold a non-empty first value.
log::Fields FieldsFromOutgoingContext(const Context& ctx);

// The package start-up.
void Init();

}  // namespace trevalon::rpc::rpclog
