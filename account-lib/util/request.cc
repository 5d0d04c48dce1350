#include "account-lib/util/request.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>

#include "core/format/format.h"
#include "utils/startup/startup.h"

namespace trevalon::account::util {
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
  return Error::New(fmt::format("{} {}: {}", Op(method), core::format::Quote(url), err.Text()));
}

// The code and message of a "Warning" header: for `DDD - "text"` the code and the text without
// its quotes; for anything else the first (up to) three characters and the whole header. The
// message is cut as PeerText cuts it.
std::pair<std::string, std::string> ParseWarning(std::string_view warning) {
  const bool well_formed = warning.size() >= 8 &&
                           std::isdigit(static_cast<unsigned char>(warning[0])) &&
                           std::isdigit(static_cast<unsigned char>(warning[1])) &&
                           std::isdigit(static_cast<unsigned char>(warning[2])) &&
                           warning.substr(3, 4) == " - \"" && warning.back() == '"';
  if (well_formed) {
    return {std::string(warning.substr(0, 3)),
            core::format::PeerText(warning.substr(7, warning.size() - 8))};
  }
  return {std::string(warning.substr(0, 3)), core::format::PeerText(warning)};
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
  // An easy handle with the multi handle that drives it.
  struct Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
  };
  std::vector<Handles> idle;
  static constexpr std::size_t kMaxIdle = 16;

  Handles Acquire() {
    {
      std::lock_guard lock(idle_mu);
      if (!idle.empty()) {
        Handles h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    Handles h{.easy = curl_easy_init(), .multi = curl_multi_init()};
    if (h.easy == nullptr || h.multi == nullptr) {
      Cleanup(h);
      return {};
    }
    // What every request of this transport shares; Send sets the rest anew each time.
    curl_easy_setopt(h.easy, CURLOPT_SHARE, share);
    curl_easy_setopt(h.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!ca_pem.empty()) {
      curl_blob blob{.data = ca_pem.data(), .len = ca_pem.size(), .flags = CURL_BLOB_NOCOPY};
      curl_easy_setopt(h.easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    return h;
  }
  void Release(Handles h) {
    {
      std::lock_guard lock(idle_mu);
      if (idle.size() < kMaxIdle) {
        idle.push_back(h);
        return;
      }
    }
    Cleanup(h);
  }
  static void Cleanup(Handles h) {
    if (h.easy != nullptr) curl_easy_cleanup(h.easy);
    if (h.multi != nullptr) curl_multi_cleanup(h.multi);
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
  for (Impl::Handles h : impl_->idle) Impl::Cleanup(h);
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

struct FreeList {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using Clock = std::chrono::steady_clock;

// "1s", "1.5s".
std::string Seconds(std::chrono::milliseconds d) {
  return fmt::format("{:g}s", static_cast<double>(d.count()) / 1000);
}

}  // namespace

// One exchange on one easy handle, driven by a multi handle of its own so that the body can be
// read piece by piece as it arrives; the connection comes from (and returns to) the shared pool.
// Nothing thrown leaves a callback: a failure inside one is kept and ends the transfer.
struct ResponseBody::Impl {
  std::shared_ptr<const Transport> transport;
  Transport::Impl::Handles handles;
  Limits limits;
  std::string url;  // of the request, for the texts of the limits
  std::unique_ptr<curl_slist, FreeList> header_list;
  char errbuf[CURL_ERROR_SIZE] = {};

  long status = 0;
  long line_status = 0;  // of the last status line (an interim 1xx one included)
  std::string reason;
  std::string location;
  std::string warning;
  bool headers_done = false;

  std::string piece;  // what arrived and is not handed out yet
  std::string out;    // the piece handed out by the last Read
  std::int64_t received = 0;
  bool connected = false;
  // When the request limit ends: set once per request and shared by its redirects and, for a
  // stream, by all its reads.
  Clock::time_point whole_by;
  Clock::time_point last_byte;
  bool added = false;
  bool done = false;
  bool closed = false;
  CURLcode result = CURLE_OK;
  Error failure;

  ~Impl() { Finish(); }

  // Takes the handle out of its multi handle and gives both back to the transport.
  void Finish() {
    if (handles.easy == nullptr) return;
    if (added) curl_multi_remove_handle(handles.multi, handles.easy);
    added = false;
    curl_easy_setopt(handles.easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handles.easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handles.easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handles.easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handles.easy, CURLOPT_PREREQDATA, nullptr);
    transport->impl().Release(handles);
    handles = {};
  }

  // "host:port" of the server, as the texts of the limits name it.
  std::string Server() const {
    auto parsed = ParseURL(url);
    return parsed.ok() ? parsed->host + ":" + parsed->port : url;
  }

  void Keep(Error err) {
    if (!failure) failure = std::move(err);
  }

  Error TooLarge() const {
    return Error::New(
        fmt::format("the answer of account server {} was too large: more than {} bytes",
                    Server(),
                    limits.max_answer));
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* p) {
    auto* self = static_cast<Impl*>(p);
    try {
      const std::size_t bytes = size * n;
      self->last_byte = Clock::now();
      self->received += static_cast<std::int64_t>(bytes);
      if (self->received > self->limits.max_answer) {
        self->Keep(self->TooLarge());
        return 0;
      }
      self->piece.append(data, bytes);
      return bytes;
    } catch (const std::exception& e) {
      self->Keep(Error::New(std::string("reading the answer failed: ") + e.what()));
    } catch (...) {
      self->Keep(Error::New("reading the answer failed"));
    }
    return 0;
  }

  // Keeps the status and reason phrase of the last status line (after an interim 1xx, the final
  // one) and marks the end of the final header block.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* p) {
    auto* self = static_cast<Impl*>(p);
    try {
      self->last_byte = Clock::now();
      std::string_view line(data, size * n);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      if (line.empty()) {
        if (self->line_status >= 200) {
          self->status = self->line_status;
          self->headers_done = true;
        }
      } else if (line.starts_with("HTTP/")) {
        self->reason.clear();
        self->line_status = 0;
        // "HTTP/1.1 404 Not Found": the code after the first blank, the reason after one more.
        const std::size_t code = line.find(' ');
        if (code != std::string_view::npos) {
          const std::string_view digits = line.substr(code + 1, 3);
          std::from_chars(digits.data(), digits.data() + digits.size(), self->line_status);
          if (line.size() > code + 4) self->reason = std::string(line.substr(code + 5));
        }
      }
      return size * n;
    } catch (...) {
      self->Keep(Error::New("reading the answer's headers failed"));
    }
    return 0;
  }

  // Called once the connection is made, right before the request goes out.
  static int OnConnected(void* p,
                         char* /*conn_primary_ip*/,
                         char* /*conn_local_ip*/,
                         int /*conn_primary_port*/,
                         int /*conn_local_port*/) {
    auto* self = static_cast<Impl*>(p);
    self->connected = true;
    self->last_byte = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  Error Outcome() const {
    if (failure) return failure;
    if (result == CURLE_OK) return Error();
    if (result == CURLE_OPERATION_TIMEDOUT && !connected) {
      return Error::New(fmt::format("account server {} timed out: no connection within {}",
                                    Server(),
                                    Seconds(limits.connect)));
    }
    return Error::New(errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(result));
  }

  // Runs the transfer until `ready` holds or it ends; a wait of more than the stall limit for the
  // next byte, once connected, fails the transfer, and so does reaching `whole_by`.
  template <class Ready>
  Error Drive(Ready ready) {
    const Clock::time_point waiting_since = Clock::now();
    for (;;) {
      if (failure) return failure;
      if (ready()) return Error();
      if (done) return Outcome();
      // Checked before every step, so that an answer trickling in fails too.
      if (Clock::now() >= whole_by) {
        Keep(Error::New(fmt::format("account server {} timed out: no whole answer within {}",
                                    Server(),
                                    Seconds(limits.request))));
        return failure;
      }
      int running = 0;
      const CURLMcode mc = curl_multi_perform(handles.multi, &running);
      if (mc != CURLM_OK) return Error::New(curl_multi_strerror(mc));
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(handles.multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == handles.easy) {
          done = true;
          result = msg->data.result;
        }
      }
      if (failure || ready() || done) continue;
      auto wait = std::chrono::milliseconds(1000);
      wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(whole_by - Clock::now()),
                        std::chrono::milliseconds(0),
                        wait);
      if (connected) {
        const Clock::time_point deadline = std::max(last_byte, waiting_since) + limits.stall;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
          Keep(Error::New(fmt::format("account server {} timed out: no byte of the answer for {}",
                                      Server(),
                                      Seconds(limits.stall))));
          return failure;
        }
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
      }
      curl_multi_poll(handles.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }
};

ResponseBody::ResponseBody(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ResponseBody::~ResponseBody() = default;

long ResponseBody::status() const { return impl_->status; }
const std::string& ResponseBody::reason() const { return impl_->reason; }
const std::string& ResponseBody::location() const { return impl_->location; }
const std::string& ResponseBody::warning() const { return impl_->warning; }
bool ResponseBody::closed() const { return impl_->closed; }
Error ResponseBody::failure() const { return impl_->failure; }

Result<std::string_view> ResponseBody::Read() {
  Impl& t = *impl_;
  if (t.closed) return std::string_view();
  t.out.clear();
  TREVALON_RETURN_IF_ERROR(t.Drive([&t] { return !t.piece.empty(); }));
  std::swap(t.out, t.piece);
  return std::string_view(t.out);
}

Error ResponseBody::Drain() {
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto piece, Read());
    if (piece.empty()) return Error();
  }
}

Error ResponseBody::Close() {
  impl_->closed = true;
  impl_->Finish();
  impl_->piece = {};
  impl_->out = {};
  return Error();
}

namespace {

// The first value of a header of the answer, or "" without one.
std::string ResponseHeader(CURL* c, const char* name) {
  curl_header* h = nullptr;
  if (curl_easy_header(c, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr) return {};
  return h->value;
}

// Starts one exchange (`body` null: none) and waits for the answer's status and headers, failing
// at `whole_by` like every later read of the answer.
Result<std::unique_ptr<ResponseBody>> StartExchange(
    const std::shared_ptr<const Transport>& transport,
    const Limits& limits,
    Clock::time_point whole_by,
    const auth::Request& request,
    const std::string* body) {
  Transport::Impl& impl = transport->impl();
  auto t = std::make_unique<ResponseBody::Impl>();
  t->transport = transport;
  t->limits = limits;
  t->whole_by = whole_by;
  t->handles = impl.Acquire();
  if (t->handles.easy == nullptr) return Error::New("curl_easy_init failed");
  t->url = request.url;
  CURL* c = t->handles.easy;
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ResponseBody::Impl::OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ResponseBody::Impl::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &ResponseBody::Impl::OnConnected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, t.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));

  // A reused handle still holds the previous request's method and body: start from a GET.
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  const bool sends_body = body != nullptr || request.method == "POST" || request.method == "PUT" ||
                          request.method == "PATCH";
  if (sends_body) {
    const std::string& data = body != nullptr ? *body : std::string();
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, data.c_str());
  }
  if (request.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  auto append = [&t](const std::string& line) {
    curl_slist* next = curl_slist_append(t->header_list.get(), line.c_str());
    if (next == nullptr) Panic("account-lib/util: out of memory");
    static_cast<void>(t->header_list.release());
    t->header_list.reset(next);
  };
  for (const auto& [name, value] : request.headers) {
    // A name with a semicolon instead of a colon sends the header with an empty value.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    append(line);
  }
  if (sends_body) append("Expect:");  // no 100-continue round trip before a body
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, t->header_list.get());

  if (const CURLMcode mc = curl_multi_add_handle(t->handles.multi, c); mc != CURLM_OK) {
    return Error::New(curl_multi_strerror(mc));
  }
  t->added = true;
  ResponseBody::Impl& raw = *t;
  TREVALON_RETURN_IF_ERROR(raw.Drive([&raw] { return raw.headers_done; }));
  if (!raw.headers_done) return Error::New("the server's answer ended before its headers");
  raw.location = ResponseHeader(c, "Location");
  raw.warning = ResponseHeader(c, "Warning");
  return std::make_unique<ResponseBody>(std::move(t));
}

bool IsTokenByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A configured header that is never sent, whatever its case and surrounding blanks.
bool IsAuthorization(std::string_view name) { return EqualFold(TrimBlanks(name), "authorization"); }

}  // namespace

Error CheckHeader(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenByte)) {
    return Error::New(fmt::format("header {} not valid: its name is not an HTTP token",
                                  core::format::Quote(name)));
  }
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return Error::New(fmt::format("header {} not valid: its value holds CR, LF or NUL",
                                  core::format::Quote(name)));
  }
  return Error();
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
  return Error();
}

// ---- bodies ----

Error RequestBody::IllegalBody(const Error& err) {
  return Error::New("Got an illegal request body: " + err.Text());
}

Error ResponseTarget::IllegalResponse(const Error& err) {
  return Error::New("Got an illegal response from server: " + err.Text());
}

// ---- performing requests ----

namespace {

// Every request that the layer sends, redirected ones included, asks for and declares JSON, also
// without a body.
auth::Request JSONRequest(std::string method, std::string url) {
  return auth::Request{
      .method = std::move(method),
      .url = std::move(url),
      .headers = {{"Accept", std::string(kJSON)}, {"Content-Type", std::string(kJSON)}}};
}

// The request as the caller made it, sent to `url`: first, and again after each 307. Credentials
// go only to the server's own scheme, host and port.
auth::Request CallersRequest(const Request& req, const URL& url, const std::optional<URL>& server) {
  auth::Request request = JSONRequest(std::string(req.method), url.text);
  if (server && url.SameOrigin(*server)) req.strategy->DecorateRequest(request);
  return request;
}

// Sends one request (`body` null: none) with the configured headers (never Authorization) and
// waits for the answer's status and headers; logs a server's "Warning" header once at warn level
// when there is a logger. A failure is returned unchanged.
Result<std::unique_ptr<ResponseBody>> RoundTrip(const Client& client,
                                                const auth::Request& request,
                                                const std::string* body,
                                                Clock::time_point whole_by) {
  auth::Request sent = request;
  for (const auto& [name, value] : client.headers) {
    if (IsAuthorization(name)) continue;
    SetHeader(sent.headers, name, value);
  }
  TREVALON_ASSIGN_OR_RETURN(auto resp,
                            StartExchange(client.transport, client.limits, whole_by, sent, body));
  const std::string& warning = resp->warning();
  if (!warning.empty() && client.ctx) {
    auto [code, message] = ParseWarning(warning);
    client.ctx->WithFields({{"code", std::move(code)}, {"message", std::move(message)}})
        ->Warn("Got server warning. Make sure the client is up to date.");
  }
  return resp;
}

// The redirects that are followed as a client library follows them, each through the redirect
// hook; a 307 is repeated by the layer instead.
bool FollowsItself(long status) {
  return status == kMovedPermanently || status == kFound || status == kSeeOther ||
         status == kPermanentRedirect;
}

bool Downgrades(const URL& from, const URL& to) {
  return from.scheme == "https" && to.scheme == "http";
}

Error DowngradeError(const URL& to) {
  return Error::New("Refused redirection from https to http: " + core::format::PeerText(to.text));
}

// The failure that an answer of status 400 or above stands for.
Error FailureStatus(ResponseBody& resp) {
  HTTPError e;
  core::json::JSONReader in(resp);
  if (auto err = core::json::ReadValue(in, e, core::json::Target{"", "", "value"}); err) {
    // A limit that the failure body broke is the request's error; a body that does not read as
    // one leaves the status line's account of it.
    if (auto broken = resp.failure(); broken) return broken;
    e = HTTPError{.Code = resp.status(), .Message = resp.reason()};
  } else {
    if (e.Code == 0) e.Code = resp.status();
    if (e.Message.empty()) e.Message = resp.reason();
  }
  return e.ToError();
}

// Sends the request to `url` and judges the answer. A 301, 302, 303 or 308 is followed (a 303,
// and a 301 or 302 of a method other than GET and HEAD, as a GET without body), at most
// MaxRedirects in a chain; a 307 sends the caller's request again, method and body, against its
// Location and starts a new chain, at most MaxRedirects times. The request limit runs from the
// first request to the last byte of the last answer.
Result<std::unique_ptr<ResponseBody>> Perform(const Client& client,
                                              const Request& req,
                                              URL url,
                                              const std::optional<URL>& server) {
  std::optional<std::string> encoded;
  if (req.body.present()) {
    TREVALON_ASSIGN_OR_RETURN(auto text, req.body.Encode());
    encoded = std::move(text);
  }
  const Clock::time_point whole_by = Clock::now() + client.limits.request;
  std::int64_t repeats_left = MaxRedirects;
  auth::Request request = CallersRequest(req, url, server);
  const std::string* body = encoded ? &*encoded : nullptr;
  std::vector<auth::Request> via;  // the chain followed so far, oldest first
  for (;;) {
    auto resp = RoundTrip(client, request, body, whole_by);
    if (!resp.ok()) return ExchangeError(request.method, request.url, resp.error());
    ResponseBody& answer = **resp;
    const long status = answer.status();

    if (FollowsItself(status) && !answer.location().empty()) {
      const std::string location = answer.location();
      static_cast<void>(answer.Close());
      // A copy: `request` moves into `via` below, which may move its elements.
      const std::string first_method = via.empty() ? request.method : via.front().method;
      // The Location is the server's text: the errors about it hold it cut.
      auto next_url = ResolveReference(url, location);
      if (!next_url.ok()) {
        return ExchangeError(
            first_method, core::format::PeerText(location), WithPeerText(next_url.error()));
      }
      if (Downgrades(url, *next_url)) {
        return ExchangeError(
            first_method, core::format::PeerText(next_url->text), DowngradeError(*next_url));
      }
      std::string method = request.method;
      if (status != kPermanentRedirect && method != "GET" && method != "HEAD") {
        method = "GET";
        body = nullptr;
      }
      auth::Request next = JSONRequest(std::move(method), next_url->text);
      via.push_back(std::move(request));
      if (auto err = CheckRedirect(next, via, server); err) {
        return ExchangeError(first_method, core::format::PeerText(next.url), err);
      }
      request = std::move(next);
      url = std::move(*next_url);
      continue;
    }

    if (status == kGone) {
      return Error::New("API deprecated by Vornakel account server, please update your client");
    }
    if (status >= kBadRequest) return FailureStatus(answer);
    if (status == kTemporaryRedirect) {
      if (repeats_left <= 0) return Error::New("Reached maximum number of redirects");
      auto next_url = ResolveReference(url, answer.location());
      if (!next_url.ok()) return WithPeerText(next_url.error());
      if (Downgrades(url, *next_url)) return DowngradeError(*next_url);
      static_cast<void>(answer.Close());
      --repeats_left;
      url = std::move(*next_url);
      request = CallersRequest(req, url, server);
      body = encoded ? &*encoded : nullptr;
      via.clear();
      continue;
    }
    if (status >= kMultipleChoices) {
      return Error::New(fmt::format(
          "Unexpected {} redirection to {}", status, core::format::PeerText(answer.location())));
    }
    return std::move(*resp);
  }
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

}  // namespace

Result<std::unique_ptr<ResponseBody>> Open(const Client& client, const Request& request) {
  Init();
  for (const auto& [name, value] : client.headers) {
    TREVALON_RETURN_IF_ERROR(CheckHeader(name, value));
  }
  std::string text = client.server + request.path;
  std::optional<URL> server = ParseServer(client.server);
  // A path that begins with "/" ends the server address's authority, so the URL has the server's
  // scheme, host and port; anything else is parsed whole.
  if (server && request.path.starts_with('/')) {
    URL url{.text = std::move(text),
            .scheme = server->scheme,
            .host = server->host,
            .port = server->port};
    return Perform(client, request, std::move(url), server);
  }
  TREVALON_ASSIGN_OR_RETURN(auto url, ParseURL(text));
  return Perform(client, request, std::move(url), server);
}

Error SendAndDecode(const Client& client, const Request& request) {
  TREVALON_ASSIGN_OR_RETURN(auto body, Open(client, request));
  if (request.target.present()) {
    core::json::JSONReader in(*body);
    // A value of the answer that does not decode may be named in the error whole.
    if (auto err = request.target.Decode(in); err) return WithPeerText(err);
  }
  // The rest is read, so that the connection can serve the next request.
  return body->Drain();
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

}  // namespace trevalon::account::util
