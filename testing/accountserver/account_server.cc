/*
 * Runs two loopback servers for tests. AccountServer drives an httplib server on its own thread:
 * each routed request goes through Impl::Serve, which records it and copies the scripted reply
 * under one mutex, then waits out the delay and sends the body whole, in parts or generated. Test
 * threads change the script and read the requests through that same mutex. RawServer works on bare
 * sockets, with one accepting thread and one thread per connection that watch an atomic flag. Both
 * destructors raise their stopping flag before joining, as the threads use Impl until they end.
 */
#include "testing/accountserver/account_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <optional>

#include "testing/grpcserver/certificates.h"

namespace trevalon::testkit::accountserver {
namespace {

// The sizes are compared first because std::equal is given only the start of `b` and would read
// past a shorter one.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 127 may be,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};

}  // namespace

// A header sent with an empty value also gives "", so only HasHeader tells it from an absent one.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualFold(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(
      headers.begin(), headers.end(), [&](const auto& h) { return EqualFold(h.first, name); });
}

// The content type is not stored in the reply: Serve adds application/json to whatever body it
// sends.
Reply Reply::JSON(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::Redirect(int status, std::string location) {
  Reply reply;
  reply.status = status;
  reply.headers = {{"Location", std::move(location)}};
  return reply;
}

// With an empty list Serve sees no parts and falls through to the other body forms, here an empty
// body.
Reply Reply::InParts(std::vector<Part> parts) {
  Reply reply;
  reply.parts = std::move(parts);
  return reply;
}

// A `size` of 0 turns generation off, and Serve then sends `head` alone as an ordinary body.
// Otherwise `size` must be at least the length of `tail`, and `filler` must not be empty if there
// is a gap between the two ends.
Reply Reply::Huge(std::string head, std::string filler, std::string tail, std::size_t size) {
  Reply reply;
  reply.body = std::move(head);
  reply.filler = std::move(filler);
  reply.tail = std::move(tail);
  reply.size = size;
  return reply;
}

// `mu` guards the script, the recorded requests and both flags, which the httplib threads and the
// test's threads share.
struct AccountServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mu;
  std::map<std::pair<std::string, std::string>, Reply> replies;
  std::optional<Reply> any;
  std::vector<RecordedRequest> requests;
  std::condition_variable stopped_cv;
  bool stopping = false;
  bool released = false;

  // Waits for the pause; false when the server stops first.
  bool Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(mu);
    // The predicate is checked before sleeping, so once either flag is set later pauses return at
    // once. A release still yields true and the reply goes on; only stopping gives false.
    stopped_cv.wait_for(lock, pause, [this] { return stopping || released; });
    return !stopping;
  }

  static void SendInParts(Impl* self, const std::vector<Part>& parts, httplib::Response& res) {
    // The provider runs after Serve has returned and its local reply is gone, so it holds its own
    // copy of the parts. One call sends them all; returning false breaks off the response.
    res.set_chunked_content_provider("application/json",
                                     [self, parts](std::size_t, httplib::DataSink& sink) {
                                       for (const Part& part : parts) {
                                         if (!self->Pause(part.pause)) return false;
                                         if (!sink.write(part.data.data(), part.data.size())) {
                                           return false;
                                         }
                                       }
                                       sink.done();
                                       return true;
                                     });
  }

  // The body of `size` bytes made block by block as it is sent.
  static void SendHuge(const Reply& reply, httplib::Response& res) {
    // The lambda owns a copy of the reply for the same reason, and is mutable so that `block`
    // keeps its capacity between calls.
    res.set_content_provider(
        reply.size,
        "application/json",
        [reply, block = std::string()](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) mutable {
          // At most 65536 bytes are made per call, however large the body; httplib calls again
          // with the next offset until `size` bytes are out.
          const std::size_t end = offset + std::min<std::size_t>(length, 1 << 16);
          const std::size_t tail_at = reply.size - reply.tail.size();
          block.clear();
          // Each byte depends on its absolute offset alone, so block borders do not show. With
          // body "[", filler "ab", tail "]" and size 20, tail_at is 19: offset 0 gives "[", offset
          // 1 "a", offset 18 "b" (17 % 2 = 1) and offset 19 "]".
          for (std::size_t i = offset; i < end; ++i) {
            if (i < reply.body.size()) {
              block.push_back(reply.body[i]);
            } else if (i >= tail_at) {
              block.push_back(reply.tail[i - tail_at]);
            } else {
              block.push_back(reply.filler[(i - reply.body.size()) % reply.filler.size()]);
            }
          }
          return sink.write(block.data(), block.size());
        });
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{
        .method = req.method, .target = req.target, .headers = {}, .body = req.body};
    for (const auto& [key, value] : req.headers) {
      // The library adds these of its own; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
          key == "LOCAL_PORT") {
        continue;
      }
      rec.headers.emplace_back(key, value);
    }
    Reply reply = Reply::JSON(R"({"code":404,"error":"no reply scripted"})", 404);
    {
      // The lock covers only recording and lookup. It must be dropped before Pause, which takes
      // the same mutex, and the reply is copied so that the script may change while this one is
      // being sent. The request is already visible to Requests() during the delay.
      std::lock_guard lock(mu);
      requests.push_back(std::move(rec));
      // The target includes the query, so a reply scripted for "/a" does not match "/a?x=1"; such
      // a request falls to the OnAny reply, then to the 404.
      if (auto it = replies.find({req.method, req.target}); it != replies.end()) {
        reply = it->second;
      } else if (any) {
        reply = *any;
      }
    }
    if (!Pause(reply.delay)) return;
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key, value);
    // Parts win over a generated body, and that over a plain one.
    if (!reply.parts.empty()) {
      SendInParts(this, reply.parts, res);
    } else if (reply.size > 0) {
      SendHuge(reply, res);
    } else if (!reply.body.empty()) {
      res.set_content(reply.body, "application/json");
    }
  }
};

AccountServer::AccountServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<AccountServer>> AccountServer::Start(Options options) {
  auto impl = std::make_unique<Impl>();
  std::string ca_pem;
  if (options.tls) {
    TREVALON_ASSIGN_OR_RETURN(auto certs, grpcserver::MakeTestCertificates());
    ca_pem = certs.ca_pem;
    // The BIO reads the PEM text in place without copying it, so `certs` must outlive both BIOs.
    std::unique_ptr<BIO, FreeBio> cert_bio(BIO_new_mem_buf(
        certs.server_cert_pem.data(), static_cast<int>(certs.server_cert_pem.size())));
    std::unique_ptr<BIO, FreeBio> key_bio(BIO_new_mem_buf(
        certs.server_key_pem.data(), static_cast<int>(certs.server_key_pem.size())));
    X509* cert = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr || key == nullptr) {
      // Either pointer may be null here; both free functions accept that.
      X509_free(cert);
      EVP_PKEY_free(key);
      return Error::New("account server: cannot read the test certificate");
    }
    // The server's TLS context takes its own references to the certificate and key, so ours are
    // released right after.
    auto server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server->is_valid()) return Error::New("account server: TLS set-up failed");
    impl->server = std::move(server);
  } else {
    impl->server = std::make_unique<httplib::Server>();
  }
  // Moving the unique_ptr later leaves the Impl at the same address, so the handlers and the
  // thread can keep this pointer.
  Impl* raw = impl.get();
  // Route handlers (unlike a pre-routing handler) see the request body.
  const auto serve = [raw](const httplib::Request& req, httplib::Response& res) {
    raw->Serve(req, res);
  };
  impl->server->Get(".*", serve).Post(".*", serve).Put(".*", serve).Patch(".*", serve);
  impl->server->Delete(".*", serve).Options(".*", serve);
  // Lets a client reuse one connection for practically any number of requests; an idle one is
  // closed after a second.
  impl->server->set_keep_alive_max_count(1000000);
  impl->server->set_keep_alive_timeout(1);
  impl->server->set_tcp_nodelay(true);  // replies go out in several writes
  // Binding comes before the thread starts, so the port is known and a failure can be returned to
  // the caller.
  const int port = impl->server->bind_to_any_port("127.0.0.1");
  if (port <= 0) return Error::New("account server: cannot bind a loopback port");
  // The wait below holds Start back until the server is running, so that callers can connect at
  // once and the destructor's stop() finds a running server.
  impl->thread = std::thread([raw] { raw->server->listen_after_bind(); });
  while (!impl->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::unique_ptr<AccountServer> out(new AccountServer(std::move(impl)));
  out->port_ = port;
  out->address_ =
      std::string(options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  out->ca_pem_ = std::move(ca_pem);
  return out;
}

AccountServer::~AccountServer() {
  {
    // The flag is set under the lock so that a handler about to sleep cannot miss the wake-up.
    // Paused handlers have to end first, or the join would last as long as their pauses.
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stopped_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void AccountServer::On(std::string_view method, std::string_view target, Reply reply) {
  // Requests that have already copied their reply keep the old one.
  std::lock_guard lock(impl_->mu);
  impl_->replies[{std::string(method), std::string(target)}] = std::move(reply);
}

void AccountServer::OnAny(Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->any = std::move(reply);
}

void AccountServer::ReleasePauses() {
  {
    std::lock_guard lock(impl_->mu);
    // Stays set until Reset, and ends reply delays as well as the pauses between parts.
    impl_->released = true;
  }
  impl_->stopped_cv.notify_all();
}

std::vector<RecordedRequest> AccountServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

void AccountServer::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

void AccountServer::Reset() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
  impl_->replies.clear();
  impl_->any.reset();
  // Pauses that begin after this are waited out again.
  impl_->released = false;
}

struct RawServer::Impl {
  int listener = -1;
  std::string answer;
  std::atomic<bool> stopping{false};
  std::atomic<int> requests{0};
  std::thread acceptor;
  std::mutex mu;
  std::vector<std::thread> connections;

  // Waits up to 50 ms for the socket to be readable.
  static bool Readable(int fd) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    // A hang-up or error also counts as readable; the recv that follows then reports it. The short
    // limit lets the calling loops look at `stopping` again.
    return ::poll(&p, 1, 50) > 0;
  }

  void Serve(int fd) {
    std::string request;
    char buf[4096];
    // Searching the whole buffer finds a blank line split between two reads. Reading stops at 64
    // KiB, and a head that is still incomplete then is neither counted nor answered.
    while (!stopping && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      if (!Readable(fd)) continue;
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    if (request.find("\r\n\r\n") != std::string::npos) {
      // Counted before the answer goes out, so a client that has received it finds its request in
      // Requests(). Later bytes on the connection are discarded, so it counts once at most.
      ++requests;
      for (std::size_t sent = 0; sent < answer.size() && !stopping;) {
        // send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a write to a closed peer into an error instead of a SIGPIPE that would end the
        // test process.
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      // Then silence, until the peer goes or the server stops.
      while (!stopping) {
        if (Readable(fd) && ::recv(fd, buf, sizeof(buf), 0) <= 0) break;
      }
    }
    ::close(fd);
  }

  void Accept() {
    while (!stopping) {
      // Accept is called only when a connection is waiting, so the thread does not block in it
      // while the server stops.
      if (!Readable(listener)) continue;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mu);
      connections.emplace_back([this, fd] { Serve(fd); });
    }
  }
};

RawServer::RawServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<RawServer>> RawServer::Start(std::string answer) {
  auto impl = std::make_unique<Impl>();
  impl->answer = std::move(answer);
  impl->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (impl->listener < 0) return Error::New("raw server: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname then writes the chosen port back into
  // `addr` for the address below.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(impl->listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(impl->listener, 16) != 0 ||
      ::getsockname(impl->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(impl->listener);
    return Error::New("raw server: cannot listen on a loopback port");
  }
  Impl* raw = impl.get();
  // The socket is already listening, so clients that connect before the thread first runs wait in
  // the backlog.
  impl->acceptor = std::thread([raw] { raw->Accept(); });
  std::unique_ptr<RawServer> out(new RawServer(std::move(impl)));
  out->address_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  return out;
}

RawServer::~RawServer() {
  impl_->stopping = true;
  // The acceptor goes first because it adds to `connections`; once it has ended the list can be
  // walked without the lock.
  impl_->acceptor.join();
  for (std::thread& t : impl_->connections) t.join();
  ::close(impl_->listener);
}

int RawServer::Requests() const { return impl_->requests; }

}  // namespace trevalon::testkit::accountserver
