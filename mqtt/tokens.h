// The waitable result of an MQTT operation, and its kinds: a token of an operation that ended
// before it reached the library, and a token that the system completes itself (the aggregate of
// several publishes). The tokens of operations handed to the library are in default_client.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "utils/errors/error.h"

namespace trevalon::mqtt {

class Token {
 public:
  virtual ~Token() = default;
  // The operation's error; none on success and while the operation runs.
  [[nodiscard]] virtual trevalon::Error Error() = 0;
  // Blocks until the operation has completed; returns true.
  virtual bool Wait() = 0;
  // Blocks at most `timeout`; returns whether the operation has completed.
  virtual bool WaitTimeout(std::chrono::nanoseconds timeout) = 0;
};
using TokenPtr = std::shared_ptr<Token>;

// An operation that has already ended: Wait and WaitTimeout return true at once.
class SimpleToken final : public Token {
 public:
  explicit SimpleToken(trevalon::Error err) : err_(std::move(err)) {}
  trevalon::Error Error() override { return err_; }
  bool Wait() override { return true; }
  bool WaitTimeout(std::chrono::nanoseconds) override { return true; }

 private:
  trevalon::Error err_;
};

// A token that completes once FlowComplete is called. The completer records the error (SetError)
// before it completes, so Error gives the final error once Wait has returned. Waits hold the
// token's lock exclusively, so a second waiter or Error waits until the first waiter returns.
class CompletableToken final : public Token {
 public:
  trevalon::Error Error() override;
  bool Wait() override;
  bool WaitTimeout(std::chrono::nanoseconds timeout) override;

  void SetError(trevalon::Error err);
  // Completes the token; a second call does nothing.
  void FlowComplete();

 private:
  std::mutex mu_;  // the token's lock, held by waiters and Error
  std::mutex complete_mu_;
  std::condition_variable complete_cv_;
  bool complete_ = false;  // guarded by complete_mu_
  bool ready_ = false;     // guarded by mu_: a waiter has seen the completion
  trevalon::Error err_;    // written before completion, read after
};

}  // namespace trevalon::mqtt
