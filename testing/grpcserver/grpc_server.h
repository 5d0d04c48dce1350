// A gRPC server for tests, on 127.0.0.1 with a free port, plain or TLS. It answers any method by
// its script (raw reply bytes, a status, a delay) and records every call: the method, the metadata
// as received, and the bytes of each request message.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/grpcserver/certificates.h"
#include "utils/errors/error.h"

namespace trevalon::testkit::grpcserver {

using Bytes = std::vector<std::uint8_t>;

// A message's encoding, for scripting replies and checking requests; a message that cannot be
// encoded is a fault of the test itself.
template <class M>
Bytes Encode(const M& m) {
  auto bytes = m.Marshal();
  if (!bytes.ok()) Panic("Encode: " + bytes.error().Text());
  return std::move(bytes).value();
}

// How the server answers one call.
struct Reply {
  std::vector<Bytes> messages;         // sent in order before the status (a unary reply sends one)
  GrpcCode code = GrpcCode::kOK;       // the status code; not OK: the messages are not sent
  std::string message;                 // the status description
  std::chrono::milliseconds delay{0};  // waited before answering
  // Answer when the first request message arrived instead of when the client closed its side.
  bool after_first_request = false;

  static Reply Message(Bytes bytes, std::chrono::milliseconds delay = {});
  static Reply Status(GrpcCode code, std::string message);
};

// One call as the server saw it.
struct RecordedCall {
  std::string method;  // "/package.Service/Method"
  // The client's metadata as received: keys sorted, the values of one key in the order sent.
  std::vector<std::pair<std::string, std::string>> metadata;
  std::vector<Bytes> requests;  // each request message's bytes
  bool secure = false;          // the call came over TLS

  // The values of `key`, in order.
  std::vector<std::string> Values(std::string_view key) const;
  bool Has(std::string_view key) const;
};

class GrpcServer {
 public:
  [[nodiscard]] static Result<std::unique_ptr<GrpcServer>> StartPlain();
  // TLS with the given server certificate and key.
  [[nodiscard]] static Result<std::unique_ptr<GrpcServer>> StartTLS(const TestCertificates& certs);
  ~GrpcServer();
  GrpcServer(const GrpcServer&) = delete;
  GrpcServer& operator=(const GrpcServer&) = delete;

  // "127.0.0.1:port".
  const std::string& Address() const;
  int Port() const;

  // Queues a reply for `method`; the last reply queued for a method answers all later calls.
  // Methods without a script fail with status 12 (unimplemented).
  void Script(std::string method, Reply reply);
  // The calls received so far, in the order they arrived.
  std::vector<RecordedCall> Calls() const;
  // Waits until `n` calls arrived and finished reading their requests (at most `limit`); false on
  // time-out.
  bool WaitForCalls(std::size_t n,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void ClearCalls();

  struct Impl;

 private:
  explicit GrpcServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace trevalon::testkit::grpcserver
