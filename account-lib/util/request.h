// The request layer of the account-server client: builds a request from the server address, a
// path, a method and an optional JSON body, gives it its credentials and configured headers,
// sends it on libcurl (following redirects in a loop of its own), judges the status and decodes
// and validates the JSON answer.
#pragma once

#include <algorithm>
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
#include "account-lib/util/json_fields.h"
#include "account-lib/util/url.h"
#include "shared-utils/log/log.h"
#include "utils/errors/error.h"

namespace trevalon::util {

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

// A response as the layer sees it; the body is read whole.
struct Response {
  long status = 0;
  std::string reason;    // the status line's text after the code and one blank; may be empty
  std::string location;  // the first "Location" header, "" without one
  std::string warning;   // the first "Warning" header, "" without one
  std::string body;
};

// The transport that every request of the layer passes through, also each redirected one.
class RoundTripper {
 public:
  RoundTripper(log::Logger ctx, const Headers& headers, std::shared_ptr<const Transport> transport);

  // Sets the configured headers (never Authorization), sends the request, and logs a server's
  // "Warning" header once at warn level when there is a logger. A transport failure is returned
  // unchanged.
  [[nodiscard]] Result<Response> RoundTrip(const auth::Request& request,
                                           const std::optional<std::string>& body) const;

 private:
  log::Logger ctx_;
  const Headers& headers_;
  std::shared_ptr<const Transport> transport_;
};

RoundTripper NewRoundTripper(log::Logger ctx, const Headers& headers);

// The redirect hook: refuses when more than MaxRedirects requests were made so far ("Maximum
// number of redirects reached"); otherwise gives `next` Accept and Content-Type and, only when it
// goes to the server's own scheme, host and port, the credentials of the most recent request.
[[nodiscard]] Error CheckRedirect(auth::Request& next,
                                  std::span<const auth::Request> via,
                                  const std::optional<URL>& server);

// An open response body: the caller reads it and must close it.
class ResponseBody {
 public:
  explicit ResponseBody(std::string data) : data_(std::move(data)) {}
  // What is left to read.
  std::string_view Unread() const { return std::string_view(data_).substr(pos_); }
  // Marks `n` bytes as read.
  void Consume(std::size_t n) { pos_ += std::min(n, data_.size() - pos_); }
  // Reads up to out.size() bytes; 0 at the end or after Close.
  std::size_t Read(std::span<char> out);
  Error Close();
  bool closed() const { return closed_; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

// A request body: any value, validated and encoded as JSON with a line feed when sent; may be
// absent.
class RequestBody {
 public:
  RequestBody() = default;
  template <class T>
  requires(!std::same_as<std::remove_cvref_t<T>, RequestBody>)
      RequestBody(const T& body)  // NOLINT(google-explicit-constructor)
      : encode_([&body]() -> Result<std::string> {
          if (auto err = Validate(body); err) return IllegalBody(err);
          return EncodeJSON(body);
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
      : decode_([&target](std::string_view body) -> Error {
          if (auto err = DecodeJSON(body, target); err) return err;
          if (auto err = Validate(target); err) return IllegalResponse(err);
          return Error();
        }) {}

  bool present() const { return static_cast<bool>(decode_); }
  [[nodiscard]] Error Decode(std::string_view body) const { return decode_(body); }

  // "Got an illegal response from server: %s".
  static Error IllegalResponse(const Error& err);

 private:
  std::function<Error(std::string_view)> decode_;
};

using TransportPtr = std::shared_ptr<const Transport>;

// The six operations. Each takes the logger (may be null), the server address, the strategy, the
// path (appended to the address unchanged) and the header table, sends the request with the
// redirect budget MaxRedirects and judges the status: 410 is the deprecation error, 400 and above
// an HTTPError, a 307 is repeated against its Location, another 3xx an error, below 300 success.
[[nodiscard]] Error GET(const log::Logger& ctx,
                        std::string_view server,
                        const auth::StrategyPtr& strategy,
                        std::string_view path,
                        const Headers& headers,
                        ResponseTarget target,
                        const TransportPtr& transport = Transport::Default());
[[nodiscard]] Result<std::unique_ptr<ResponseBody>> GETBody(
    const log::Logger& ctx,
    std::string_view server,
    const auth::StrategyPtr& strategy,
    std::string_view path,
    const Headers& headers,
    const TransportPtr& transport = Transport::Default());
[[nodiscard]] Error DELETE(const log::Logger& ctx,
                           std::string_view server,
                           const auth::StrategyPtr& strategy,
                           std::string_view path,
                           const Headers& headers,
                           const TransportPtr& transport = Transport::Default());
[[nodiscard]] Error POST(const log::Logger& ctx,
                         std::string_view server,
                         const auth::StrategyPtr& strategy,
                         std::string_view path,
                         const Headers& headers,
                         RequestBody body,
                         ResponseTarget target,
                         const TransportPtr& transport = Transport::Default());
[[nodiscard]] Error PUT(const log::Logger& ctx,
                        std::string_view server,
                        const auth::StrategyPtr& strategy,
                        std::string_view path,
                        const Headers& headers,
                        RequestBody body,
                        ResponseTarget target,
                        const TransportPtr& transport = Transport::Default());
[[nodiscard]] Error PATCH(const log::Logger& ctx,
                          std::string_view server,
                          const auth::StrategyPtr& strategy,
                          std::string_view path,
                          const Headers& headers,
                          RequestBody body,
                          ResponseTarget target,
                          const TransportPtr& transport = Transport::Default());

// The package start-up: libcurl's global set-up and the default transport.
void Init();

}  // namespace trevalon::util
