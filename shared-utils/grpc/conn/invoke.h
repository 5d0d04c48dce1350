// A typed unary call: a new, empty reply of the method's reply type, one call, and the reply or the
// call's error. The one template of the call layer that the client stubs instantiate.
#pragma once

#include <string_view>

#include "shared-utils/grpc/conn/conn.h"

namespace trevalon::rpc {

// Fails with the call's error unchanged, and then hands out no reply. A missing connection fails
// with ErrClientConnClosing().
template <ReceivableMessage Reply>
[[nodiscard]] Result<Reply> Invoke(Conn* cc,
                                   const Context& ctx,
                                   std::string_view method,
                                   ConstMessageRef req,
                                   const CallOptions& opts) {
  if (cc == nullptr) return ErrClientConnClosing();
  Reply reply;
  if (Error err = cc->Invoke(ctx, method, req, reply, opts); err) return err;
  return reply;
}

}  // namespace trevalon::rpc
