/*
 * Puts every error that the next handler in the chain reports through a conversion before the
 * caller sees it, for unary calls and for stream openings. Each interceptor holds its own copy of
 * the conversion function, so it does not depend on the code that built it.
 */
#include "shared-utils/grpc/rpcerror/rpcerror.h"

namespace trevalon::rpc::rpcerror {

UnaryInterceptor UnaryClientInterceptor(ConvertFunc convert) {
  return [convert = std::move(convert)](const Context& ctx,
                                        std::string_view method,
                                        ConstMessageRef req,
                                        MessageRef reply,
                                        Conn& cc,
                                        const UnaryInvoker& next,
                                        const CallOptions& opts) {
    return convert(next(ctx, method, req, reply, cc, opts));
  };
}

StreamInterceptor StreamClientInterceptor(ConvertFunc convert) {
  return [convert = std::move(convert)](const Context& ctx,
                                        const StreamDesc& desc,
                                        Conn& cc,
                                        std::string_view method,
                                        const Streamer& next,
                                        const CallOptions& opts) -> Result<ClientStreamPtr> {
    auto stream = next(ctx, desc, cc, method, opts);
    Error err = convert(stream.error());
    // A conversion that yields no error falls through to the return below, where a failed opening
    // still goes back with its original error.
    if (err) return err;
    return stream;
  };
}

}  // namespace trevalon::rpc::rpcerror
