// Client interceptors that pass the error of each call through a conversion function, such as
// errors::FromGRPCError, which turns a gRPC status back into an error kind.
#pragma once

#include <functional>

#include "shared-utils/grpc/conn.h"
#include "utils/errors/error.h"

namespace trevalon::rpc::rpcerror {

// Must turn no error into no error: it runs on every call, successful ones included.
using ConvertFunc = std::function<Error(const Error&)>;

// Returns the conversion of the call's result.
UnaryInterceptor UnaryClientInterceptor(ConvertFunc convert);
// Converts the error of the opening only; errors of later receives and sends pass as they are.
StreamInterceptor StreamClientInterceptor(ConvertFunc convert);

}  // namespace trevalon::rpc::rpcerror
