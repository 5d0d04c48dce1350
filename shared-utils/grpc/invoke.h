// Client stubs from one description: a method descriptor per unary method of a service, the one
// typed call that every method makes, and the stub base whose members bind descriptors to a
// connection.
#pragma once

#include <string_view>
#include <utility>

#include "shared-utils/grpc/conn.h"

namespace trevalon::rpc {

// One unary method of a service: its full name, and its request and reply types.
template <SendableMessage Request, ReceivableMessage Reply>
struct Method {
  std::string_view name;  // "/package.Service/Method"
};

// A new, empty reply, one call of `method` on `cc` with the caller's context and options
// (unchanged, in order), and the reply; or the call's error unchanged and no reply. A missing
// connection fails with ErrClientConnClosing().
template <SendableMessage Request, ReceivableMessage Reply>
[[nodiscard]] Result<Reply> Invoke(Conn* cc,
                                   const Context& ctx,
                                   const Method<Request, Reply>& method,
                                   const Request& req,
                                   const CallOptions& opts) {
  if (cc == nullptr) return ErrClientConnClosing();
  Reply reply;
  TREVALON_RETURN_IF_ERROR(cc->Invoke(ctx, method.name, req, reply, opts));
  return reply;
}

// The base of a client stub. It borrows its connection: it never opens, checks or closes it. A stub
// declares one member per method of its service,
//   const Unary<DeviceIdentifier, Device> GetDevice{this,
//   {"/handler.ApplicationManager/GetDevice"}};
// which callers call as stub.GetDevice(ctx, request, options), with no retry, wrapping or logging.
// Stubs are neither copied nor moved, since their members point at them.
class Stub {
 public:
  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  // A method of the stub's service, called on the stub's connection.
  template <SendableMessage Request, ReceivableMessage Reply>
  class Unary {
   public:
    Unary(const Stub* stub, Method<Request, Reply> method) : stub_(stub), method_(method) {}

    [[nodiscard]] Result<Reply> operator()(const Context& ctx,
                                           const Request& req,
                                           const CallOptions& opts = {}) const {
      return Invoke(stub_->cc_.get(), ctx, method_, req, opts);
    }

   private:
    const Stub* stub_;
    Method<Request, Reply> method_;
  };

 protected:
  explicit Stub(ConnPtr cc) : cc_(std::move(cc)) {}
  ~Stub() = default;

 private:
  ConnPtr cc_;
};

}  // namespace trevalon::rpc
