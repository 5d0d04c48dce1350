// A scripted account server on loopback for the tests of the account-server client: plain HTTP or
// TLS (with certificates made at start), on a free port; it records every request (method, raw
// target, headers, body) and answers each with the reply scripted for its method and target.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit::accountserver {

struct RecordedRequest {
  std::string method;
  std::string target;  // the raw request target: path and query, as sent (still escaped)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of the header (any case); "" without one.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// One part of a body sent in parts: sent after the pause.
struct Part {
  std::chrono::milliseconds pause{0};
  std::string data;
};

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The reply goes out after this pause (which ends early as the pauses of parts do).
  std::chrono::milliseconds delay{0};
  // When not empty, the body instead: sent in chunks, each after its pause (a pause ends early
  // when the server stops or ReleasePauses is called).
  std::vector<Part> parts = {};
  // When above zero, the body instead: `body`, then `filler` repeated, then `tail`, `size` bytes
  // in all, made as it is sent.
  std::size_t size = 0;
  std::string filler = {};
  std::string tail = {};

  // A JSON body with its content type.
  static Reply JSON(std::string body, int status = 200);
  // A redirect to `location` (a URL or a reference).
  static Reply Redirect(int status, std::string location);
  // A JSON body sent in parts.
  static Reply InParts(std::vector<Part> parts);
  // A JSON body of `size` bytes: `head`, `filler` repeated, `tail`.
  static Reply Huge(std::string head, std::string filler, std::string tail, std::size_t size);
};

class AccountServer {
 public:
  struct Options {
    bool tls = false;
  };
  [[nodiscard]] static Result<std::unique_ptr<AccountServer>> Start(Options options);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing slash.
  const std::string& Address() const { return address_; }
  int Port() const { return port_; }
  // The CA certificate (PEM) that the TLS server's certificate chains to; "" for plain HTTP.
  const std::string& CA() const { return ca_pem_; }

  // Scripts the reply to a method and raw target; replaces an earlier one. Unscripted requests
  // get a 404 with a JSON error body.
  void On(std::string_view method, std::string_view target, Reply reply);
  // Scripts the same reply for every method and target not scripted otherwise.
  void OnAny(Reply reply);

  // Ends every pause of a body in parts, now and from now on.
  void ReleasePauses();

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // Forgets the requests and every scripted reply.
  void Reset();

 private:
  struct Impl;
  explicit AccountServer(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
  std::string address_;
  int port_ = 0;
  std::string ca_pem_;
};

// A server on loopback that answers every request with the same bytes, sent as they stand (a
// status line of any form, headers, a body), and then keeps the connection open without a word
// until it stops; with no bytes it never answers at all.
class RawServer {
 public:
  [[nodiscard]] static Result<std::unique_ptr<RawServer>> Start(std::string answer);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // "http://127.0.0.1:<port>".
  const std::string& Address() const { return address_; }
  // How many requests arrived (whole header blocks read).
  int Requests() const;

 private:
  struct Impl;
  explicit RawServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string address_;
};

}  // namespace trevalon::testkit::accountserver
