// A pool of gRPC client connections, one per target and transport security, shared by the whole
// process: the first dial of a target runs on a worker, and every caller asking for the same target
// waits for that one dial and gets its result.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared-utils/grpc/conn.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/grpc_credentials.h"
#include "shared-utils/tlsconfig/tlsconfig.h"
#include "utils/errors/error.h"

namespace trevalon::rpc::pool {

// Runs the start-ups of the interceptor packages and the error kinds, then builds
// DefaultDialOptions and Global, and makes RootCAs the built-in roots.
void Init();

class Pool {
 public:
  // How a pool dials a target; rpc::Dial unless a test replaces it.
  using Dialer = std::function<Result<rpc::ConnPtr>(
      const context::Context&, const rpc::HostPort&, const rpc::DialOptions&)>;

  // A pool without targets whose dials derive from `ctx` and apply `opts` before the caller's.
  Pool(context::Context ctx, rpc::DialOptions opts, Dialer dialer = {});
  // Closes every target and waits for dials still running to end.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Both apply to targets that are dialled for the first time afterwards.
  void SetContext(context::Context ctx);
  void AddDialOption(rpc::DialOptions opts);

  // The plain-text connection to `target`, dialled once and then shared; a failed dial's error
  // (a target that does not split included) is returned to every caller until the target is
  // closed.
  [[nodiscard]] Result<rpc::ConnPtr> DialInsecure(const rpc::HostPort& target);
  [[nodiscard]] Result<rpc::ConnPtr> DialInsecure(std::string_view target);
  // As DialInsecure, over TLS. Without credentials, the server must prove the target's host name
  // with a certificate issued by RootCAs(). A secure dial never shares a plain-text connection; the
  // first secure dial of a target decides the credentials that later secure dials share.
  [[nodiscard]] Result<rpc::ConnPtr> DialSecure(
      const rpc::HostPort& target, std::optional<tlsconfig::GrpcCredentials> creds = std::nullopt);
  [[nodiscard]] Result<rpc::ConnPtr> DialSecure(
      std::string_view target, std::optional<tlsconfig::GrpcCredentials> creds = std::nullopt);

  // Closes the given targets (both their plain-text and TLS connections), or every target when
  // none is given; targets that the pool does not hold are passed over. A dial still running ends
  // with the context's error, and the next dial of the target starts afresh.
  void Close(const std::vector<std::string>& targets = {});
  // Closes the target whose connection is `conn`; nothing when the pool holds no such connection.
  void CloseConn(const rpc::ConnPtr& conn);

  struct Entry;
  struct Workers;

 private:
  using Key = std::pair<std::string, bool>;  // target, secure

  Result<rpc::ConnPtr> DialTarget(const rpc::HostPort& target, bool secure, rpc::DialOptions opts);
  void CloseLocked(std::map<Key, std::shared_ptr<Entry>>::iterator it);

  std::mutex mu_;
  context::Context bg_ctx_;
  rpc::DialOptions dial_options_;
  Dialer dialer_;
  std::map<Key, std::shared_ptr<Entry>> conns_;
  std::shared_ptr<Workers> workers_;
};

// The dial options of the system's pooled connections: the unary chain (call counters, error
// conversion, call logging), the stream chain (call counters, error conversion, stream restarting,
// call logging), transport keep-alive and blocking dials. Built by Init.
const rpc::DialOptions& DefaultDialOptions();

// The process-wide pool, made by Init with the background context and DefaultDialOptions.
Pool& Global();

// The roots that a secure dial without credentials trusts: the last ones set, else MozillaRootCAs
// after Init (parsed by the first call that needs them) and none before.
tlsconfig::CertPool RootCAs();
void SetRootCAs(tlsconfig::CertPool roots);

// Keep-alive of the transport: an HTTP/2 ping after 10 s without reads, so that a dead peer is
// found while calls wait on it.
rpc::DialOption WithKeepAlive();

// Transport credentials, and the server name that they check when it is not the dialled host.
rpc::DialOption WithTransportCredentials(const tlsconfig::GrpcCredentials& creds);

}  // namespace trevalon::rpc::pool
