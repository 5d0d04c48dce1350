/*
 * Derives immutable contexts from one another and carries cancellation down the tree they form.
 * Each WithCancel child gets its own CancelNode, linked from the parent's node, while metadata and
 * peer children share the node of the context they were copied from. Cancel sets a node's flag,
 * wakes its waiters, runs its callbacks and then moves on to the child nodes. Deadlines live in
 * the Context value, not in the node, so they are found by comparing the clock in Err and by timed
 * waits, and passing one sets no flag.
 */
#include "shared-utils/context/context.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace trevalon::context {

const Error& ErrCanceled() {
  static const Error kCanceled = Error::Plain("context canceled");
  return kCanceled;
}

const Error& ErrDeadlineExceeded() {
  static const Error kDeadline = Error::Plain("context deadline exceeded");
  return kDeadline;
}

namespace internal {

// The shared cancellation state behind one or more contexts. Links to children are weak, so a
// parent does not keep abandoned children alive. Callback ids start at 1, which leaves 0 in
// running to mean that none is being run.
struct CancelNode {
  std::mutex mu;
  std::condition_variable cv;
  // Written under mu; read without it by Cancelled, which every call asks.
  std::atomic<bool> cancelled = false;
  std::vector<std::weak_ptr<CancelNode>> children;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  std::uint64_t next_id = 1;
  // The callback being run and the thread running it, so a registration dropped meanwhile waits.
  std::uint64_t running = 0;
  std::thread::id runner;

  void Cancel() {
    std::vector<std::shared_ptr<CancelNode>> kids;
    {
      // The flag changes under mu because waiters test it under the same lock; otherwise a waiter
      // could miss the change between its test and its sleep.
      std::unique_lock lock(mu);
      if (cancelled) return;
      cancelled = true;
      // Strong pointers keep the child nodes alive after mu is released, until the last loop has
      // cancelled them.
      for (auto& w : children) {
        if (auto c = w.lock()) kids.push_back(std::move(c));
      }
      children.clear();
      cv.notify_all();
      runner = std::this_thread::get_id();
      while (!callbacks.empty()) {
        // Callbacks run in order of registration, as the map is sorted by id. Each is moved out
        // and erased before the unlock, and begin() is read again every round, because
        // registrations may be dropped while mu is free.
        auto it = callbacks.begin();
        running = it->first;
        auto f = std::move(it->second);
        callbacks.erase(it);
        lock.unlock();
        f();
        lock.lock();
        running = 0;
        cv.notify_all();
      }
    }
    // Children are cancelled after this node's callbacks and with its mu released, so the locks of
    // parent and child are not nested.
    for (auto& k : kids) k->Cancel();
  }

  bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
};

}  // namespace internal

namespace {

std::shared_ptr<internal::CancelNode> NewChildNode(
    const std::shared_ptr<internal::CancelNode>& parent) {
  auto node = std::make_shared<internal::CancelNode>();
  if (!parent) return node;
  bool parent_cancelled = false;
  {
    std::lock_guard lock(parent->mu);
    if (parent->cancelled) {
      parent_cancelled = true;
    } else {
      // Dropping expired entries on each addition keeps a long-lived parent from collecting links
      // to children that are gone.
      auto& kids = parent->children;
      kids.erase(
          std::remove_if(kids.begin(),
                         kids.end(),
                         [](const std::weak_ptr<internal::CancelNode>& w) { return w.expired(); }),
          kids.end());
      kids.push_back(node);
    }
  }
  // A child of a cancelled parent was not added to its list, so it has to be cancelled here,
  // before the caller sees it.
  if (parent_cancelled) node->Cancel();
  return node;
}

CancelFunc MakeCancel(const std::shared_ptr<internal::CancelNode>& node) {
  // The weak pointer means a kept cancel function does not hold the node; once its contexts are
  // gone, calling it does nothing.
  return [weak = std::weak_ptr<internal::CancelNode>(node)] {
    if (auto n = weak.lock()) n->Cancel();
  };
}

}  // namespace

std::pair<Context, CancelFunc> Context::WithCancel() const {
  Context child = *this;
  child.node_ = NewChildNode(node_);
  CancelFunc cancel = MakeCancel(child.node_);
  return {std::move(child), std::move(cancel)};
}

std::pair<Context, CancelFunc> Context::WithDeadline(Clock::time_point deadline) const {
  auto [child, cancel] = WithCancel();
  // A child can shorten the inherited deadline but not extend it: 2 h under a parent with 1 h
  // stays at 1 h.
  if (!child.deadline_ || deadline < *child.deadline_) child.deadline_ = deadline;
  return {std::move(child), std::move(cancel)};
}

std::pair<Context, CancelFunc> Context::WithTimeout(Duration timeout) const {
  return WithDeadline(Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout));
}

Context Context::WithOutgoingMetadata(Metadata md) const {
  Context child = *this;
  child.md_ = std::make_shared<const Metadata>(std::move(md));
  return child;
}

Context Context::WithPeer(Peer peer) const {
  Context child = *this;
  child.peer_ = std::make_shared<const Peer>(std::move(peer));
  return child;
}

bool Context::Done() const { return static_cast<bool>(Err()); }

Error Context::Err() const {
  // Cancellation is tested first, so a context that is both cancelled and past its deadline
  // reports ErrCanceled.
  if (node_ && node_->Cancelled()) return ErrCanceled();
  if (deadline_ && Clock::now() >= *deadline_) return ErrDeadlineExceeded();
  return Error();
}

Error Context::Wait() const {
  if (!node_ && !deadline_) {
    // A context that can never end: wait for ever, as a receive on its done channel would.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (!node_) {
    std::this_thread::sleep_until(*deadline_);
    return ErrDeadlineExceeded();
  }
  std::unique_lock lock(node_->mu);
  if (deadline_) {
    node_->cv.wait_until(lock, *deadline_, [&] { return node_->cancelled.load(); });
  } else {
    node_->cv.wait(lock, [&] { return node_->cancelled.load(); });
  }
  lock.unlock();
  return Err();
}

Error Context::WaitFor(Duration d) const {
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(d);
  // When the deadline is the earlier end, the wait stops there and Err below reports it.
  if (deadline_ && *deadline_ < until) until = *deadline_;
  if (!node_) {
    std::this_thread::sleep_until(until);
  } else {
    std::unique_lock lock(node_->mu);
    node_->cv.wait_until(lock, until, [&] { return node_->cancelled.load(); });
  }
  return Err();
}

std::unique_ptr<Context::Registration> Context::OnCancel(std::function<void()> f) const {
  if (!node_) return nullptr;  // never cancelled: the callback can never run
  // Testing the flag and adding the callback under one lock means a concurrent Cancel either finds
  // the callback in the map or is seen here, so the callback is not lost.
  std::unique_lock lock(node_->mu);
  if (node_->cancelled) {
    lock.unlock();  // callbacks run unlocked, as they do when the context is cancelled
    f();
    return nullptr;
  }
  const std::uint64_t id = node_->next_id++;
  node_->callbacks.emplace(id, std::move(f));
  lock.unlock();
  return std::make_unique<Registration>(node_, id);
}

Context::Registration::Registration(std::shared_ptr<internal::CancelNode> node, std::uint64_t id)
    : node_(std::move(node)), id_(id) {}

Context::Registration::~Registration() {
  std::unique_lock lock(node_->mu);
  node_->callbacks.erase(id_);
  // A callback running on another thread may use what its owner is about to destroy.
  if (node_->runner != std::this_thread::get_id()) {
    node_->cv.wait(lock, [&] { return node_->running != id_; });
  }
}

}  // namespace trevalon::context
