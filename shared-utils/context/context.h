// The context of a call: its deadline, its cancellation, its outgoing metadata and, when known, the
// peer it talks to. A context is an immutable value; the With operations return children, and
// cancelling a context cancels every child made from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shared-utils/context/metadata.h"
#include "utils/errors/error.h"

namespace trevalon::context {

using Clock = std::chrono::system_clock;
using Duration = std::chrono::nanoseconds;

// The error of a cancelled context ("context canceled").
const Error& ErrCanceled();
// The error of a context whose deadline passed ("context deadline exceeded").
const Error& ErrDeadlineExceeded();

// The other end of a connection, as a call sees it.
struct Peer {
  std::string address;    // "ipv4:127.0.0.1:50051" or similar
  std::string auth_type;  // the authentication type's name ("tls"); empty for none
};

namespace internal {
struct CancelNode;
}

// Cancels its context (and the children made from it); a second call does nothing.
using CancelFunc = std::function<void()>;

class Context {
 public:
  // The background context: no deadline, never cancelled, no metadata, no peer.
  Context() = default;
  static Context Background() { return Context(); }

  // A child that is cancelled by the returned function or when this context is cancelled.
  [[nodiscard]] std::pair<Context, CancelFunc> WithCancel() const;
  // As WithCancel, and done at `deadline` (or at this context's deadline when that is earlier).
  [[nodiscard]] std::pair<Context, CancelFunc> WithDeadline(Clock::time_point deadline) const;
  [[nodiscard]] std::pair<Context, CancelFunc> WithTimeout(Duration timeout) const;
  // A child carrying `md` as its outgoing metadata, in place of what this context carries.
  [[nodiscard]] Context WithOutgoingMetadata(Metadata md) const;
  // A child carrying the peer of a connection.
  [[nodiscard]] Context WithPeer(Peer peer) const;

  const std::optional<Clock::time_point>& Deadline() const { return deadline_; }
  // The outgoing metadata, or nullptr when the context carries none.
  const Metadata* OutgoingMetadata() const { return md_.get(); }
  // The peer, or nullptr when the context carries none.
  const Peer* GetPeer() const { return peer_.get(); }

  // True once the context was cancelled or its deadline passed.
  bool Done() const;
  // ErrCanceled(), ErrDeadlineExceeded(), or no error while the context is live.
  Error Err() const;

  // Waits until the context is done; returns its error.
  Error Wait() const;
  // Waits up to `d` for the context to end: for sleeps that end as soon as the call does. Returns
  // the context's error when it ended first, else no error.
  Error WaitFor(Duration d) const;

  // Runs `f` once, on the cancelling thread, when the context is cancelled (at once when it already
  // is). Deadlines do not run it: grpc and the waiters above enforce them. The callback is dropped
  // when the returned registration is destroyed, which waits for a running callback to finish.
  class Registration;
  [[nodiscard]] std::unique_ptr<Registration> OnCancel(std::function<void()> f) const;

 private:
  std::shared_ptr<internal::CancelNode> node_;
  std::optional<Clock::time_point> deadline_;
  std::shared_ptr<const Metadata> md_;
  std::shared_ptr<const Peer> peer_;
};

class Context::Registration {
 public:
  Registration(std::shared_ptr<internal::CancelNode> node, std::uint64_t id);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  std::shared_ptr<internal::CancelNode> node_;
  std::uint64_t id_;
};

}  // namespace trevalon::context
