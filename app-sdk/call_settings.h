// How the application client makes its calls: each on a context that carries the client's fixed
// outgoing metadata, made once per client, with a deadline of the client's request timeout.
#pragma once

#include <chrono>
#include <utility>

#include "shared-utils/context/context.h"

namespace trevalon::sdk {

// A value, fixed when it is made, so it may be used from several threads at once; copies share
// the metadata.
class CallSettings {
 public:
  // The context that every call starts from (the client's metadata on a background context), and
  // the deadline of each call.
  CallSettings(context::Context base, std::chrono::nanoseconds timeout)
      : base_(std::move(base)), timeout_(timeout) {}

  // The context of one call, cancelled when this goes.
  class Call {
   public:
    explicit Call(std::pair<context::Context, context::CancelFunc> ctx)
        : ctx_(std::move(ctx.first)), cancel_(std::move(ctx.second)) {}
    ~Call() { cancel_(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    Call(Call&&) = delete;
    Call& operator=(Call&&) = delete;

    const context::Context& ctx() const { return ctx_; }

   private:
    context::Context ctx_;
    context::CancelFunc cancel_;
  };

  // A call's context, its deadline the timeout from now.
  [[nodiscard]] Call NewCall() const { return Call(base_.WithTimeout(timeout_)); }

 private:
  context::Context base_;
  std::chrono::nanoseconds timeout_;
};

}  // namespace trevalon::sdk
