/*
 * Runs a generic callback gRPC server on loopback that needs no generated service code. Each
 * incoming call gets its own reactor, which takes a reply from the method's script, records the
 * call, collects the request bytes and then sends the reply's messages or its status. The reactors
 * and the test thread share the scripts and the recorded calls through one Impl, guarded by its
 * mutex; its condition variable wakes a test that waits for calls. A reactor's own lock is taken
 * before the Impl's lock, never the other way round.
 */
#include "testing/grpcserver/grpc_server.h"

#include <grpcpp/alarm.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/server_callback.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "shared-utils/grpc/conn.h"

namespace trevalon::testkit::grpcserver {

Reply Reply::Message(Bytes bytes, std::chrono::milliseconds delay) {
  Reply r;
  r.messages.push_back(std::move(bytes));
  r.delay = delay;
  return r;
}

Reply Reply::Status(GrpcCode code, std::string message) {
  Reply r;
  r.code = code;
  r.message = std::move(message);
  return r;
}

std::vector<std::string> RecordedCall::Values(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : metadata) {
    if (k == key) out.push_back(v);
  }
  return out;
}

bool RecordedCall::Has(std::string_view key) const {
  for (const auto& p : metadata) {
    if (p.first == key) return true;
  }
  return false;
}

// The state that outlives each call. The service is declared before the server so that the server
// is destroyed first. The mutex and the lists are destroyed earlier still, which is why
// ~GrpcServer ends all calls before it lets this go.
struct GrpcServer::Impl {
  std::unique_ptr<::grpc::CallbackGenericService> service;
  std::unique_ptr<::grpc::Server> server;
  std::string address;
  int port = 0;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::map<std::string, std::deque<Reply>> scripts;
  std::vector<RecordedCall> calls;
  std::size_t read_calls = 0;  // calls whose requests were all read (or that were answered)
  std::size_t cleared = 0;     // calls dropped by ClearCalls; call numbers count from the start

  // The front reply is removed only when another waits behind it, so the last one stays. With A
  // and B queued, the first call gets A and all later ones B. If B is queued only after A has
  // answered, the next call still gets A, and B follows.
  Reply NextReply(const std::string& method) {
    std::lock_guard lock(mu);
    auto it = scripts.find(method);
    if (it == scripts.end() || it->second.empty())
      return Reply::Status(GrpcCode::kUnimplemented, "unknown method " + method);
    Reply r = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return r;
  }

  // Returns the call's number counted from the server's start, not its place in `calls`: with 3
  // calls cleared and 2 in the list, the newest is number 4.
  std::size_t Record(RecordedCall call) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(call));
    cv.notify_all();
    return cleared + calls.size() - 1;
  }

  void AddRequest(std::size_t index, Bytes bytes) {
    std::lock_guard lock(mu);
    // With 3 calls cleared, number 4 is calls[1], while a late request of number 2 is dropped. The
    // first comparison must come first, as the unsigned subtraction would wrap for a cleared call.
    if (index >= cleared && index - cleared < calls.size()) {
      calls[index - cleared].requests.push_back(std::move(bytes));
    }
  }

  void MarkRead() {
    std::lock_guard lock(mu);
    ++read_calls;
    cv.notify_all();
  }
};

namespace {

// A message may arrive in several slices, which are joined in order. An invalid buffer gives no
// bytes.
Bytes ToBytes(const ::grpc::ByteBuffer& buf) {
  Bytes out;
  std::vector<::grpc::Slice> slices;
  if (buf.Valid() && buf.Dump(&slices).ok()) {
    for (const auto& s : slices) out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// One call: reads the requests, then answers by the script. Deletes itself when grpc is done.
class CallReactor final : public ::grpc::ServerGenericBidiReactor {
 public:
  // The reply is fixed here, before any request is read, so a Script call made later does not
  // change the answer to a call already under way.
  CallReactor(GrpcServer::Impl* server, ::grpc::GenericCallbackServerContext* ctx)
      : server_(server), reply_(server->NextReply(ctx->method())) {
    RecordedCall call;
    call.method = ctx->method();
    for (const auto& [k, v] : ctx->client_metadata()) {
      call.metadata.emplace_back(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
    auto auth = ctx->auth_context();
    if (auth) {
      auto types = auth->FindPropertyValues("transport_security_type");
      // A plain connection reports "insecure" here. Without the property the call keeps its
      // default and counts as not secure.
      call.secure =
          !types.empty() && std::string(types.front().data(), types.front().size()) != "insecure";
    }
    // The number must be known before the first read starts, because OnReadDone files the request
    // under it.
    index_ = server_->Record(std::move(call));
    std::lock_guard lock(mu_);
    StartRead(&read_buf_);
  }

  // A failed read means that no more requests will come: the client closed its side or the call
  // broke off. With after_first_request and three messages, the first one marks the call and
  // starts the answer, the other two are only recorded, and the final failed read does neither
  // again.
  void OnReadDone(bool ok) override {
    std::lock_guard lock(mu_);
    if (ok) {
      server_->AddRequest(index_, ToBytes(read_buf_));
      read_buf_.Clear();
      if (reply_.after_first_request && !answering_) {
        // Marked before answering, so that a client that already has its reply finds the call
        // counted by WaitForCalls.
        if (!marked_) {
          marked_ = true;
          server_->MarkRead();
        }
        AnswerLocked();
      }
      StartRead(&read_buf_);
      return;
    }
    if (!marked_) {
      marked_ = true;
      server_->MarkRead();
    }
    if (!answering_) AnswerLocked();
  }

  // Each finished write starts the next step, since gRPC allows only one write in flight per call.
  void OnWriteDone(bool ok) override {
    std::lock_guard lock(mu_);
    if (!ok) {
      FinishLocked(::grpc::Status(::grpc::StatusCode::CANCELLED, "write failed"));
      return;
    }
    WriteNextLocked();
  }

  // Cancelling the alarm runs its callback early with `fired` false, which ends the call without
  // waiting out the delay. The flag covers an alarm that had already fired or is set only
  // afterwards.
  void OnCancel() override {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    if (alarm_) alarm_->Cancel();
  }

  void OnDone() override { delete this; }

 private:
  // Call with mu_ held, and once per call; `answering_` is set even while a delay is still
  // running, so that the end of the requests does not start a second answer.
  void AnswerLocked() {
    answering_ = true;
    if (reply_.delay.count() > 0) {
      alarm_ = std::make_unique<::grpc::Alarm>();
      // The callback may use `this`: while the delay runs nothing else finishes the call, so
      // OnDone cannot have deleted the reactor.
      alarm_->Set(std::chrono::system_clock::now() + reply_.delay, [this](bool fired) {
        std::lock_guard lock(mu_);
        if (!fired || cancelled_) {
          FinishLocked(::grpc::Status(::grpc::StatusCode::CANCELLED, "cancelled"));
          return;
        }
        WriteNextLocked();
      });
      return;
    }
    WriteNextLocked();
  }

  // Takes one step of the answer. For two messages it runs three times: write the first, write the
  // second, then finish with OK. Any other code finishes at once and the messages are skipped.
  void WriteNextLocked() {
    if (reply_.code != GrpcCode::kOK) {
      FinishLocked(::grpc::Status(static_cast<::grpc::StatusCode>(reply_.code), reply_.message));
      return;
    }
    if (next_ < reply_.messages.size()) {
      const Bytes& b = reply_.messages[next_++];
      ::grpc::Slice slice(b.data(), b.size());
      // The buffer is a member because it must stay valid until OnWriteDone.
      write_buf_ = ::grpc::ByteBuffer(&slice, 1);
      StartWrite(&write_buf_);
      return;
    }
    FinishLocked(::grpc::Status::OK);
  }

  // gRPC accepts a single Finish per call, so later attempts, such as a failed write after the
  // end, are ignored.
  void FinishLocked(const ::grpc::Status& status) {
    if (finished_) return;
    finished_ = true;
    Finish(status);
  }

  GrpcServer::Impl* server_;
  const Reply reply_;
  std::size_t index_ = 0;
  // Reactions may run on the thread that starts an operation, so the lock is recursive.
  std::recursive_mutex mu_;
  ::grpc::ByteBuffer read_buf_;
  ::grpc::ByteBuffer write_buf_;
  std::size_t next_ = 0;
  bool answering_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  bool marked_ = false;
  std::unique_ptr<::grpc::Alarm> alarm_;
};

class Service final : public ::grpc::CallbackGenericService {
 public:
  explicit Service(GrpcServer::Impl* server) : server_(server) {}
  ::grpc::ServerGenericBidiReactor* CreateReactor(
      ::grpc::GenericCallbackServerContext* ctx) override {
    return new CallReactor(server_, ctx);
  }

 private:
  GrpcServer::Impl* server_;
};

// Port 0 lets the system choose a free port, which BuildAndStart stores in `impl->port`. The
// service keeps a raw pointer to the Impl; it stays valid when the unique_ptr is moved, because
// the Impl itself does not move.
Result<std::unique_ptr<GrpcServer::Impl>> Start(std::shared_ptr<::grpc::ServerCredentials> creds) {
  trevalon::rpc::HoldCallbackQueue();
  auto impl = std::make_unique<GrpcServer::Impl>();
  impl->service = std::make_unique<Service>(impl.get());
  ::grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", std::move(creds), &impl->port);
  builder.RegisterCallbackGenericService(impl->service.get());
  impl->server = builder.BuildAndStart();
  if (!impl->server || impl->port == 0) return Error::New("grpc test server: could not start");
  impl->address = "127.0.0.1:" + std::to_string(impl->port);
  return impl;
}

}  // namespace

GrpcServer::GrpcServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GrpcServer::~GrpcServer() {
  // Calls still running after one second are cancelled, which also cuts short a scripted delay.
  impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
  impl_->server->Wait();
}

Result<std::unique_ptr<GrpcServer>> GrpcServer::StartPlain() {
  TREVALON_ASSIGN_OR_RETURN(auto impl, Start(::grpc::InsecureServerCredentials()));
  return std::unique_ptr<GrpcServer>(new GrpcServer(std::move(impl)));
}

Result<std::unique_ptr<GrpcServer>> GrpcServer::StartTLS(const TestCertificates& certs) {
  ::grpc::SslServerCredentialsOptions opts;
  opts.pem_key_cert_pairs.push_back({certs.server_key_pem, certs.server_cert_pem});
  TREVALON_ASSIGN_OR_RETURN(auto impl, Start(::grpc::SslServerCredentials(opts)));
  return std::unique_ptr<GrpcServer>(new GrpcServer(std::move(impl)));
}

const std::string& GrpcServer::Address() const { return impl_->address; }
int GrpcServer::Port() const { return impl_->port; }

void GrpcServer::Script(std::string method, Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts[std::move(method)].push_back(std::move(reply));
}

std::vector<RecordedCall> GrpcServer::Calls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->calls;
}

// The wait releases the lock so that reactors can go on recording. The count is of calls whose
// requests were read, not merely of calls that arrived, so their request bytes are already in
// Calls().
bool GrpcServer::WaitForCalls(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, limit, [&] { return impl_->read_calls >= n; });
}

void GrpcServer::ClearCalls() {
  std::lock_guard lock(impl_->mu);
  // Raising `cleared` keeps the numbers held by running reactors from pointing at newer calls.
  impl_->cleared += impl_->calls.size();
  impl_->calls.clear();
  impl_->read_calls = 0;
}

}  // namespace trevalon::testkit::grpcserver
