#include "account-lib/util/request.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "core/format/format.h"
#include "core/startup/startup.h"

namespace trevalon::util {
namespace {

constexpr std::string_view kJSON = "application/json";

// HTTP status codes the layer judges by.
enum Status : long {
  kMovedPermanently = 301,
  kFound = 302,
  kSeeOther = 303,
  kTemporaryRedirect = 307,
  kPermanentRedirect = 308,
  kMultipleChoices = 300,
  kBadRequest = 400,
  kGone = 410,
};

char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerASCII(x) == LowerASCII(y);
         });
}

void SetHeader(std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view name,
               std::string_view value) {
  std::erase_if(headers, [&](const auto& h) { return EqualFold(h.first, name); });
  headers.emplace_back(std::string(name), std::string(value));
}

// "Get", "Post": the operation in the error of a failed exchange.
std::string Op(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 1; i < op.size(); ++i) {
    op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  }
  return op;
}

Error ExchangeError(std::string_view method, std::string_view url, const Error& err) {
  return Error::New(fmt::format("{} {}: {}", Op(method), format::Quote(url), err.Text()));
}

// The code and message of a "Warning" header: for `DDD - "text"` the code and the text without
// its quotes; for anything else the first (up to) three characters and the whole header.
std::pair<std::string, std::string> ParseWarning(std::string_view warning) {
  const bool well_formed = warning.size() >= 8 &&
                           std::isdigit(static_cast<unsigned char>(warning[0])) &&
                           std::isdigit(static_cast<unsigned char>(warning[1])) &&
                           std::isdigit(static_cast<unsigned char>(warning[2])) &&
                           warning.substr(3, 4) == " - \"" && warning.back() == '"';
  if (well_formed) {
    return {std::string(warning.substr(0, 3)), std::string(warning.substr(7, warning.size() - 8))};
  }
  return {std::string(warning.substr(0, 3)), std::string(warning)};
}

}  // namespace

// ---- transport ----

struct Transport::Impl {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::string ca_pem;
  // Idle easy handles. A request takes one for itself and gives it back when done: a handle keeps
  // its internal state between uses (creating one costs a socket pair and allocations), and each
  // is reset before it is used again.
  std::mutex idle_mu;
  std::vector<CURL*> idle;
  static constexpr std::size_t kMaxIdle = 16;

  CURL* Acquire() {
    {
      std::lock_guard lock(idle_mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    CURL* h = curl_easy_init();
    if (h == nullptr) return nullptr;
    // What every request of this transport shares; Send sets the rest anew each time.
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!ca_pem.empty()) {
      curl_blob blob{.data = ca_pem.data(), .len = ca_pem.size(), .flags = CURL_BLOB_NOCOPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    return h;
  }
  void Release(CURL* h) {
    {
      std::lock_guard lock(idle_mu);
      if (idle.size() < kMaxIdle) {
        idle.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);
  }

  static void Lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* p) {
    static_cast<Impl*>(p)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void Unlock(CURL* /*handle*/, curl_lock_data data, void* p) {
    static_cast<Impl*>(p)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Transport::~Transport() {
  if (!impl_) return;
  for (CURL* h : impl_->idle) curl_easy_cleanup(h);
  if (impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

std::shared_ptr<const Transport> Transport::New(TransportOptions options) {
  Init();
  auto impl = std::make_unique<Impl>();
  impl->ca_pem = std::move(options.ca_pem);
  impl->share = curl_share_init();
  if (impl->share == nullptr) Panic("account-lib/util: curl_share_init failed");
  curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
  curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
  curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return std::shared_ptr<const Transport>(new Transport(std::move(impl)));
}

const std::shared_ptr<const Transport>& Transport::Default() {
  static const std::shared_ptr<const Transport> kDefault = New({});
  return kDefault;
}

namespace {

// Gives the handle back to the transport's idle handles.
struct ReleaseEasy {
  Transport::Impl* transport;
  void operator()(CURL* h) const { transport->Release(h); }
};
struct FreeList {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* p) {
  static_cast<Response*>(p)->body.append(data, size * n);
  return size * n;
}

// Keeps the reason phrase of the last status line (after an interim 100 Continue, the final one);
// other header lines are read after the exchange through curl's header store.
std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* p) {
  std::string_view line(data, size * n);
  if (!line.starts_with("HTTP/")) return size * n;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto* resp = static_cast<Response*>(p);
  resp->reason.clear();
  // "HTTP/1.1 404 Not Found": the reason follows the code and one blank.
  const std::size_t code = line.find(' ');
  if (code != std::string_view::npos && line.size() > code + 4) {
    resp->reason = std::string(line.substr(code + 5));
  }
  return size * n;
}

// The first value of a header of the response, or "" without one.
std::string ResponseHeader(CURL* c, const char* name) {
  curl_header* h = nullptr;
  if (curl_easy_header(c, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr) return {};
  return h->value;
}

// One exchange on one easy handle; the connection comes from (and returns to) the shared pool.
Result<Response> Send(const Transport& transport,
                      const auth::Request& request,
                      const std::optional<std::string>& body) {
  Transport::Impl& impl = transport.impl();
  std::unique_ptr<CURL, ReleaseEasy> h(impl.Acquire(), ReleaseEasy{&impl});
  if (!h) return Error::New("curl_easy_init failed");
  CURL* c = h.get();
  Response resp;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &resp);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &resp);

  // A reused handle still holds the previous request's method and body: start from a GET.
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  const bool sends_body = body.has_value() || request.method == "POST" || request.method == "PUT" ||
                          request.method == "PATCH";
  if (sends_body) {
    const std::string& data = body ? *body : std::string();
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, data.c_str());
  }
  if (request.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  std::unique_ptr<curl_slist, FreeList> list;
  auto append = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) Panic("account-lib/util: out of memory");
    static_cast<void>(list.release());
    list.reset(next);
  };
  for (const auto& [name, value] : request.headers) {
    // A name with a semicolon instead of a colon sends the header with an empty value.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    append(line);
  }
  if (sends_body) append("Expect:");  // no 100-continue round trip before a body
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  const CURLcode rc = curl_easy_perform(c);
  // Nothing of this call may outlive it in the handle.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
  if (rc != CURLE_OK) {
    return Error::New(errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  resp.location = ResponseHeader(c, "Location");
  resp.warning = ResponseHeader(c, "Warning");
  return resp;
}

}  // namespace

// ---- round tripper ----

RoundTripper::RoundTripper(log::Logger ctx,
                           const Headers& headers,
                           std::shared_ptr<const Transport> transport)
    : ctx_(std::move(ctx)), headers_(headers), transport_(std::move(transport)) {}

RoundTripper NewRoundTripper(log::Logger ctx, const Headers& headers) {
  return RoundTripper(std::move(ctx), headers, Transport::Default());
}

Result<Response> RoundTripper::RoundTrip(const auth::Request& request,
                                         const std::optional<std::string>& body) const {
  auth::Request sent = request;
  for (const auto& [name, value] : headers_) {
    if (EqualFold(name, "authorization")) continue;
    SetHeader(sent.headers, name, value);
  }
  auto resp = Send(*transport_, sent, body);
  if (!resp.ok()) return resp;
  if (!resp->warning.empty() && ctx_) {
    auto [code, message] = ParseWarning(resp->warning);
    ctx_->WithFields({{"code", std::move(code)}, {"message", std::move(message)}})
        ->Warn("Got server warning. Make sure the client is up to date.");
  }
  return resp;
}

Error CheckRedirect(auth::Request& next,
                    std::span<const auth::Request> via,
                    const std::optional<URL>& server) {
  if (static_cast<std::int64_t>(via.size()) > MaxRedirects) {
    return Error::New("Maximum number of redirects reached");
  }
  auto target = ParseURL(next.url);
  if (server && target.ok() && target->SameOrigin(*server) && !via.empty()) {
    // The most recent request's headers hold the strategy's decoration and Authorization.
    for (const auto& [name, value] : via.back().headers) SetHeader(next.headers, name, value);
  } else {
    std::erase_if(next.headers, [](const auto& h) { return EqualFold(h.first, "authorization"); });
  }
  SetHeader(next.headers, "Accept", kJSON);
  SetHeader(next.headers, "Content-Type", kJSON);
  return Error();
}

// ---- bodies ----

std::size_t ResponseBody::Read(std::span<char> out) {
  if (closed_) return 0;
  const std::string_view rest = Unread();
  const std::size_t n = std::min(rest.size(), out.size());
  std::copy_n(rest.data(), n, out.data());
  pos_ += n;
  return n;
}

Error ResponseBody::Close() {
  closed_ = true;
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
  return Error();
}

Error RequestBody::IllegalBody(const Error& err) {
  return Error::New("Got an illegal request body: " + err.Text());
}

Error ResponseTarget::IllegalResponse(const Error& err) {
  return Error::New("Got an illegal response from server: " + err.Text());
}

// ---- performing requests ----

namespace {

struct Call {
  const log::Logger& ctx;
  std::string_view server;
  const auth::StrategyPtr& strategy;
  std::string_view method;
  const Headers& headers;
  const RequestBody& body;
  const TransportPtr& transport;
};

struct Exchange {
  Response response;
  URL url;  // the URL that gave the response (after followed redirects)
};

bool Downgrades(const URL& from, const URL& to) {
  return from.scheme == "https" && to.scheme == "http";
}

Error DowngradeError(const URL& to) {
  return Error::New("Refused redirection from https to http: " + to.text);
}

// Sends the request and follows the redirects that the client follows by itself (301, 302, 303
// and 308; 307 is left to the layer), each passing the redirect hook first.
Result<Exchange> Do(const Call& call,
                    auth::Request request,
                    std::optional<std::string> body,
                    URL url,
                    const std::optional<URL>& server) {
  const RoundTripper rt(call.ctx, call.headers, call.transport);
  std::vector<auth::Request> via;
  for (;;) {
    auto resp = rt.RoundTrip(request, body);
    if (!resp.ok()) return ExchangeError(request.method, request.url, resp.error());
    const long status = resp->status;
    const std::string& location = resp->location;
    const bool follows = status == kMovedPermanently || status == kFound || status == kSeeOther ||
                         status == kPermanentRedirect;
    if (!follows || location.empty()) return Exchange{std::move(*resp), std::move(url)};

    const std::string& first_method = via.empty() ? request.method : via.front().method;
    auto next_url = ResolveReference(url, location);
    if (!next_url.ok()) return ExchangeError(first_method, location, next_url.error());
    if (Downgrades(url, *next_url)) {
      return ExchangeError(first_method, next_url->text, DowngradeError(*next_url));
    }
    auth::Request next{.method = request.method, .url = next_url->text, .headers = {}};
    if (status != kPermanentRedirect && request.method != "GET" && request.method != "HEAD") {
      next.method = "GET";
      body.reset();
    }
    via.push_back(std::move(request));
    if (auto err = CheckRedirect(next, via, server); err) {
      return ExchangeError(first_method, next.url, err);
    }
    request = std::move(next);
    url = std::move(*next_url);
  }
}

Result<std::unique_ptr<ResponseBody>> Perform(const Call& call,
                                              URL url,
                                              std::int64_t redirects,
                                              const std::optional<URL>& server) {
  std::optional<std::string> encoded;
  if (call.body.present()) {
    auto text = call.body.Encode();
    if (!text.ok()) return text.error();
    encoded = std::move(*text);
  }
  auth::Request request{
      .method = std::string(call.method),
      .url = url.text,
      .headers = {{"Accept", std::string(kJSON)}, {"Content-Type", std::string(kJSON)}}};
  // Credentials go only to the server's own scheme, host and port.
  if (server && url.SameOrigin(*server)) call.strategy->DecorateRequest(request);

  auto exchange = Do(call, std::move(request), std::move(encoded), std::move(url), server);
  if (!exchange.ok()) return exchange.error();
  Response& resp = exchange->response;

  if (resp.status == kGone) {
    return Error::New("API deprecated by Vornakel account server, please update your client");
  }
  if (resp.status >= kBadRequest) {
    HTTPError e;
    if (auto err = DecodeJSON(resp.body, e); err) {
      e = HTTPError{.Code = resp.status, .Message = resp.reason};
    } else {
      if (e.Code == 0) e.Code = resp.status;
      if (e.Message.empty()) e.Message = resp.reason;
    }
    return e.ToError();
  }
  if (resp.status == kTemporaryRedirect) {
    if (redirects <= 0) return Error::New("Reached maximum number of redirects");
    auto next = ResolveReference(exchange->url, resp.location);
    if (!next.ok()) return next.error();
    if (Downgrades(exchange->url, *next)) return DowngradeError(*next);
    return Perform(call, std::move(*next), redirects - 1, server);
  }
  if (resp.status >= kMultipleChoices) {
    return Error::New(fmt::format("Unexpected {} redirection to {}", resp.status, resp.location));
  }
  return std::make_unique<ResponseBody>(std::move(resp.body));
}

// The parsed server address; the last one parsed on this thread is kept, since a client sends
// all its requests to one server.
std::optional<URL> ParseServer(std::string_view server) {
  thread_local std::string last_text;
  thread_local std::optional<URL> last;
  if (last_text != server || !last) {
    auto parsed = ParseURL(server);
    last_text = std::string(server);
    last = parsed.ok() ? std::optional<URL>(std::move(*parsed)) : std::nullopt;
  }
  return last;
}

Result<std::unique_ptr<ResponseBody>> PerformRequestBody(const Call& call,
                                                         std::string_view path,
                                                         std::int64_t redirects) {
  Init();
  std::string text = std::string(call.server) + std::string(path);
  std::optional<URL> server = ParseServer(call.server);
  // A path that begins with "/" ends the server address's authority, so the URL has the server's
  // scheme, host and port; anything else is parsed whole.
  if (server && path.starts_with('/')) {
    URL url{.text = std::move(text),
            .scheme = server->scheme,
            .host = server->host,
            .port = server->port};
    return Perform(call, std::move(url), redirects, server);
  }
  auto url = ParseURL(text);
  if (!url.ok()) return url.error();
  return Perform(call, std::move(*url), redirects, server);
}

Error PerformRequest(const Call& call, std::string_view path, const ResponseTarget& target) {
  auto body = PerformRequestBody(call, path, MaxRedirects);
  if (!body.ok()) return body.error();
  Error err;
  if (target.present()) err = target.Decode((*body)->Unread());
  static_cast<void>((*body)->Close());
  return err;
}

const RequestBody& NoBody() {
  static const RequestBody kNone;
  return kNone;
}

}  // namespace

Error GET(const log::Logger& ctx,
          std::string_view server,
          const auth::StrategyPtr& strategy,
          std::string_view path,
          const Headers& headers,
          ResponseTarget target,
          const TransportPtr& transport) {
  return PerformRequest({ctx, server, strategy, "GET", headers, NoBody(), transport}, path, target);
}

Result<std::unique_ptr<ResponseBody>> GETBody(const log::Logger& ctx,
                                              std::string_view server,
                                              const auth::StrategyPtr& strategy,
                                              std::string_view path,
                                              const Headers& headers,
                                              const TransportPtr& transport) {
  return PerformRequestBody(
      {ctx, server, strategy, "GET", headers, NoBody(), transport}, path, MaxRedirects);
}

Error DELETE(const log::Logger& ctx,
             std::string_view server,
             const auth::StrategyPtr& strategy,
             std::string_view path,
             const Headers& headers,
             const TransportPtr& transport) {
  return PerformRequest({ctx, server, strategy, "DELETE", headers, NoBody(), transport}, path, {});
}

Error POST(const log::Logger& ctx,
           std::string_view server,
           const auth::StrategyPtr& strategy,
           std::string_view path,
           const Headers& headers,
           RequestBody body,
           ResponseTarget target,
           const TransportPtr& transport) {
  return PerformRequest({ctx, server, strategy, "POST", headers, body, transport}, path, target);
}

Error PUT(const log::Logger& ctx,
          std::string_view server,
          const auth::StrategyPtr& strategy,
          std::string_view path,
          const Headers& headers,
          RequestBody body,
          ResponseTarget target,
          const TransportPtr& transport) {
  return PerformRequest({ctx, server, strategy, "PUT", headers, body, transport}, path, target);
}

Error PATCH(const log::Logger& ctx,
            std::string_view server,
            const auth::StrategyPtr& strategy,
            std::string_view path,
            const Headers& headers,
            RequestBody body,
            ResponseTarget target,
            const TransportPtr& transport) {
  return PerformRequest({ctx, server, strategy, "PATCH", headers, body, transport}, path, target);
}

void Init() {
  static Startup s;
  s.Run("account-lib/util", [] {
    auth::Init();
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      Panic("account-lib/util: curl_global_init failed");
    }
  });
}

}  // namespace trevalon::util
