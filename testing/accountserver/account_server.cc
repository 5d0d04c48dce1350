#include "testing/accountserver/account_server.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "testing/grpcserver/certificates.h"

namespace trevalon::testkit {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};

}  // namespace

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

Reply Reply::JSON(std::string body, int status) {
  return Reply{.status = status, .body = std::move(body), .headers = {}};
}

Reply Reply::Redirect(int status, std::string location) {
  return Reply{.status = status, .body = {}, .headers = {{"Location", std::move(location)}}};
}

struct AccountServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mu;
  std::map<std::pair<std::string, std::string>, Reply> replies;
  std::optional<Reply> any;
  std::vector<RecordedRequest> requests;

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
    Reply reply{
        .status = 404, .body = R"({"code":404,"error":"no reply scripted"})", .headers = {}};
    {
      std::lock_guard lock(mu);
      requests.push_back(std::move(rec));
      if (auto it = replies.find({req.method, req.target}); it != replies.end()) {
        reply = it->second;
      } else if (any) {
        reply = *any;
      }
    }
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key, value);
    if (!reply.body.empty()) res.set_content(reply.body, "application/json");
  }
};

AccountServer::AccountServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<AccountServer>> AccountServer::Start(Options options) {
  auto impl = std::make_unique<Impl>();
  std::string ca_pem;
  if (options.tls) {
    auto certs = MakeTestCertificates();
    if (!certs.ok()) return certs.error();
    ca_pem = certs->ca_pem;
    std::unique_ptr<BIO, FreeBio> cert_bio(BIO_new_mem_buf(
        certs->server_cert_pem.data(), static_cast<int>(certs->server_cert_pem.size())));
    std::unique_ptr<BIO, FreeBio> key_bio(BIO_new_mem_buf(
        certs->server_key_pem.data(), static_cast<int>(certs->server_key_pem.size())));
    X509* cert = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr || key == nullptr) {
      X509_free(cert);
      EVP_PKEY_free(key);
      return Error::New("account server: cannot read the test certificate");
    }
    auto server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server->is_valid()) return Error::New("account server: TLS set-up failed");
    impl->server = std::move(server);
  } else {
    impl->server = std::make_unique<httplib::Server>();
  }
  Impl* raw = impl.get();
  // Route handlers (unlike a pre-routing handler) see the request body.
  const auto serve = [raw](const httplib::Request& req, httplib::Response& res) {
    raw->Serve(req, res);
  };
  impl->server->Get(".*", serve).Post(".*", serve).Put(".*", serve).Patch(".*", serve);
  impl->server->Delete(".*", serve).Options(".*", serve);
  impl->server->set_keep_alive_max_count(1000000);
  impl->server->set_keep_alive_timeout(1);
  impl->server->set_tcp_nodelay(true);  // replies go out in several writes
  const int port = impl->server->bind_to_any_port("127.0.0.1");
  if (port <= 0) return Error::New("account server: cannot bind a loopback port");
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
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void AccountServer::On(std::string_view method, std::string_view target, Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->replies[{std::string(method), std::string(target)}] = std::move(reply);
}

void AccountServer::OnAny(Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->any = std::move(reply);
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
}

}  // namespace trevalon::testkit
