// The request layer of the account-server client: builds a request from the server address, a
// path, a method and an optional JSON body, gives it its credentials and configured headers,
// sends it on libcurl (following redirects in a loop of its own), judges the status and decodes
// and validates the JSON answer.
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "account-lib/auth/auth.h"
#include "account-lib/util/http_error.h"
#include "account-lib/util/url.h"
#include "core/json_fields.h"
#include "core/json_reader.h"
#include "shared-utils/log/log.h"
#include "utils/errors/error.h"

namespace trevalon::account::util {

// The configured extra headers; one named Authorization, in any case, is never sent.
using Headers = std::map<std::string, std::string>;

// Bounds both the redirects that the client follows and the 307 answers that the layer repeats.
// Meant to be set before requests are sent.
inline std::int64_t MaxRedirects = 5;

// Where requests go out: a process-wide pool of connections that every request shares (so
// connections are kept and reused), with TLS verification on against the trusted roots.
struct TransportOptions {
  // PEM certificates trusted in place of the system's roots; empty: the system's roots.
  std::string ca_pem;
};

class Transport {
 public:
  // The process-wide default transport over the system's roots.
  static const std::shared_ptr<const Transport>& Default();
  static std::shared_ptr<const Transport> New(TransportOptions options);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit Transport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// An open answer: its status and headers, and its body as it arrives. The caller reads it and
// must close it (or let it go, which closes it).
class ResponseBody final : public core::json::Source {
 public:
  struct Impl;
  explicit ResponseBody(std::unique_ptr<Impl> impl);
  ~ResponseBody() override;
  ResponseBody(const ResponseBody&) = delete;
  ResponseBody& operator=(const ResponseBody&) = delete;

  long status() const;
  // The status line's text after the code and one blank; may be empty.
  const std::string& reason() const;
  // The first "Location" and "Warning" headers, "" without one.
  const std::string& location() const;
  const std::string& warning() const;

  // The next piece of the body as it arrives, empty at its end (and after Close). Fails when the
  // answer grows past the size limit, stalls past the stall limit or is not whole within the
  // request limit.
  [[nodiscard]] Result<std::string_view> Read() override;
  // Reads the rest of the body and drops it.
  [[nodiscard]] Error Drain();
  // Ends the transfer; a connection with unread answer left is not reused.
  Error Close();
  bool closed() const;
  // What ended the transfer from within: a broken limit or a failed callback; none otherwise.
  Error failure() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The limits of every request of a client.
struct Limits {
  // The most bytes an answer's body may have; past it the request fails.
  std::int64_t max_answer = std::int64_t{64} << 20;
  // Connecting to the server (name resolution included).
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  // The longest wait for the next byte of an answer.
  std::chrono::milliseconds stall = std::chrono::seconds(60);
  // The whole request, from connecting to the last byte of the answer, every redirect and a
  // stream's reads included.
  std::chrono::milliseconds request = std::chrono::minutes(10);
};

// A header table entry is sent only with a name that is an HTTP token and a value without CR, LF
// or NUL; otherwise "header %q not valid: ..." naming the entry.
[[nodiscard]] Error CheckHeader(std::string_view name, std::string_view value);

// The redirect hook: refuses when more than MaxRedirects requests were made so far ("Maximum
// number of redirects reached"); otherwise gives `next`, only when it goes to the server's own
// scheme, host and port, the headers of the most recent request (its credentials among them).
[[nodiscard]] Error CheckRedirect(auth::Request& next,
                                  std::span<const auth::Request> via,
                                  const std::optional<URL>& server);

// A request body: any value, validated and encoded as JSON with a line feed when sent; may be
// absent.
class RequestBody {
 public:
  RequestBody() = default;
  template <class T>
  requires(!std::same_as<std::remove_cvref_t<T>, RequestBody>)
      RequestBody(const T& body)  // NOLINT(google-explicit-constructor)
      : encode_([&body]() -> Result<std::string> {
          if (auto err = core::json::Validate(body); err) return IllegalBody(err);
          return core::json::EncodeJSON(body);
        }) {}

  bool present() const { return static_cast<bool>(encode_); }
  [[nodiscard]] Result<std::string> Encode() const { return encode_(); }

  // "Got an illegal request body: %s".
  static Error IllegalBody(const Error& err);

 private:
  std::function<Result<std::string>()> encode_;
};

// Where an answer is decoded to: a record, list or table, validated after decoding; may be absent
// (then the answer is not read).
class ResponseTarget {
 public:
  ResponseTarget() = default;
  template <class T>
  requires(!std::same_as<std::remove_cvref_t<T>, ResponseTarget>)
      ResponseTarget(T& target)  // NOLINT(google-explicit-constructor)
      : decode_([&target](core::json::JSONReader& in) -> Error {
          TREVALON_RETURN_IF_ERROR(
              core::json::ReadValue(in, target, core::json::Target{"", "", "value"}));
          if (auto err = core::json::Validate(target); err) return IllegalResponse(err);
          return Error();
        }) {}

  bool present() const { return static_cast<bool>(decode_); }
  [[nodiscard]] Error Decode(core::json::JSONReader& in) const { return decode_(in); }

  // "Got an illegal response from server: %s".
  static Error IllegalResponse(const Error& err);

 private:
  std::function<Error(core::json::JSONReader&)> decode_;
};

using TransportPtr = std::shared_ptr<const Transport>;

// What every request of one client shares: the logger (may be null), the server address, the
// header table, the transport and the limits.
struct Client {
  log::Logger ctx;
  std::string server;
  Headers headers;
  TransportPtr transport = Transport::Default();
  Limits limits;
};

// One request: the method, the path (appended to the server address unchanged), the strategy of
// its scope, the body (may be absent) and where the answer goes (may be absent: then the answer
// is read and dropped).
struct Request {
  std::string_view method;
  std::string path;
  auth::StrategyPtr strategy;
  RequestBody body;
  ResponseTarget target;
};

// Sends the request with the redirect budget MaxRedirects and judges the status: 410 is the
// deprecation error, 400 and above an HTTPError, a 307 is repeated against its Location, another
// 3xx an error, below 300 success with the body open and unread (the target is not used).
[[nodiscard]] Result<std::unique_ptr<ResponseBody>> Open(const Client& client,
                                                         const Request& request);
// Open, then the answer decoded into the request's target as it arrives and validated; the rest
// of the answer (all of it without a target) is read and dropped.
[[nodiscard]] Error SendAndDecode(const Client& client, const Request& request);

// The package start-up: libcurl's global set-up and the default transport.
void Init();

}  // namespace trevalon::account::util
