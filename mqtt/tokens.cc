/*
 * Two locks split the work: waiters and Error take mu_ first and complete_mu_ second, while the
 * completer takes complete_mu_ alone, so it can finish a token whose waiter is blocked holding
 * mu_.
 */
#include "mqtt/tokens.h"

namespace trevalon::mqtt {

trevalon::Error CompletableToken::Error() {
  std::lock_guard lock(mu_);
  std::lock_guard complete(complete_mu_);
  return err_;
}

bool CompletableToken::Wait() {
  std::lock_guard lock(mu_);
  if (!ready_) {
    std::unique_lock complete(complete_mu_);
    complete_cv_.wait(complete, [this] { return complete_; });
    ready_ = true;
  }
  return ready_;
}

bool CompletableToken::WaitTimeout(std::chrono::nanoseconds timeout) {
  std::lock_guard lock(mu_);
  if (!ready_) {
    std::unique_lock complete(complete_mu_);
    // A timeout leaves ready_ false, so a later call waits on the condition again.
    if (complete_cv_.wait_for(complete, timeout, [this] { return complete_; })) ready_ = true;
  }
  return ready_;
}

void CompletableToken::SetError(trevalon::Error err) {
  // Only the completer writes, before FlowComplete; the completion's lock orders it before readers.
  std::lock_guard complete(complete_mu_);
  err_ = std::move(err);
}

void CompletableToken::FlowComplete() {
  {
    std::lock_guard complete(complete_mu_);
    // Set under the lock, so a waiter between checking complete_ and sleeping cannot miss the
    // notification.
    complete_ = true;
  }
  complete_cv_.notify_all();
}

}  // namespace trevalon::mqtt
