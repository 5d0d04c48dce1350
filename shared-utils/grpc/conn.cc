#include "shared-utils/grpc/conn.h"

#include <grpc/slice.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace trevalon::rpc {

using GenericStub = ::grpc::TemplatedGenericStub<::grpc::ByteBuffer, ::grpc::ByteBuffer>;

// A unary method registered with one channel, which then reuses the method's path for each call
// instead of building it anew; the name is kept here because the method only points at it.
struct UnaryMethod {
  const std::string name;
  const ::grpc::internal::RpcMethod method;
  UnaryMethod(std::string_view n, const std::shared_ptr<::grpc::Channel>& channel)
      : name(n), method(name.c_str(), ::grpc::internal::RpcMethod::NORMAL_RPC, channel) {}
};

struct Conn::Live {
  std::shared_ptr<::grpc::Channel> channel;
  GenericStub stub;
  explicit Live(std::shared_ptr<::grpc::Channel> ch) : channel(ch), stub(std::move(ch)) {}

  // The registered method of that name; registered on first use. Methods past the first
  // kMaxMethods are made per call and not registered, so odd names cannot grow the table.
  static constexpr std::size_t kMaxMethods = 64;
  const UnaryMethod* FindMethod(std::string_view name) {
    std::lock_guard lock(methods_mu);
    auto it = methods.find(name);
    if (it != methods.end()) return it->second.get();
    if (methods.size() >= kMaxMethods) return nullptr;
    auto m = std::make_unique<UnaryMethod>(name, channel);
    const UnaryMethod* found = m.get();
    methods.emplace(std::string(name), std::move(m));
    return found;
  }

  std::mutex methods_mu;
  std::map<std::string, std::unique_ptr<UnaryMethod>, std::less<>> methods;
};

namespace {

Metadata FromMultimap(const std::multimap<::grpc::string_ref, ::grpc::string_ref>& mm) {
  Metadata md;
  for (const auto& [k, v] : mm)
    md.Append(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
  return md;
}

// The error of a call that its context ended: gRPC's status for it.
Error ContextStatusError(const Error& ctx_err) {
  if (ctx_err == ErrDeadlineExceeded()) {
    return Error::FromStatus(GrpcCode::kDeadlineExceeded, ctx_err.Text());
  }
  return Error::FromStatus(GrpcCode::kCanceled, ctx_err.Text());
}

// How much earlier than our clock grpc may end a call at the context's deadline: it keeps
// deadlines on its own clock, in whole milliseconds.
constexpr auto kDeadlineSlack = std::chrono::milliseconds(10);

// The error of a failed call; a call ended by its own context reports the context's error.
Error StatusError(const ::grpc::Status& st, const Context& ctx) {
  const auto code = static_cast<GrpcCode>(st.error_code());
  if (code == GrpcCode::kCanceled || code == GrpcCode::kDeadlineExceeded) {
    if (auto err = ctx.Err(); err) return ContextStatusError(err);
  }
  if (code == GrpcCode::kDeadlineExceeded && ctx.Deadline() &&
      Clock::now() + kDeadlineSlack >= *ctx.Deadline()) {
    return ContextStatusError(ErrDeadlineExceeded());
  }
  return Error::FromStatus(code, st.error_message());
}

// Prepares a ClientContext from our context and the call options. Fails when a metadata pair is
// invalid: grpc aborts the process on those.
Error PrepareClientContext(const Context& ctx, const CallOptions& opts, ::grpc::ClientContext& cc) {
  if (const Metadata* md = ctx.OutgoingMetadata()) {
    TREVALON_RETURN_IF_ERROR(ValidateMetadata(*md));
    for (const auto& [k, v] : md->Pairs()) cc.AddMetadata(k, v);
  }
  if (ctx.Deadline()) cc.set_deadline(*ctx.Deadline());
  for (const auto& o : opts) {
    if (o.before) o.before(cc);
  }
  return Error();
}

void FinishCallOptions(const CallOptions& opts, const ::grpc::ClientContext& cc) {
  for (const auto& o : opts) {
    if (o.after) o.after(cc);
  }
}

// Encodes a message straight into the one slice of a byte buffer; an empty encoding still makes a
// buffer with one empty slice, since grpc refuses to send a buffer that holds none.
Result<::grpc::ByteBuffer> Encode(const ConstMessageRef& m) {
  grpc_slice raw = grpc_empty_slice();
  auto buffer = [&raw](std::size_t size) {
    raw = grpc_slice_malloc(size);
    return std::span<std::uint8_t>(GRPC_SLICE_START_PTR(raw), size);
  };
  const Error err = m.EncodeInto(buffer);
  ::grpc::Slice slice(raw, ::grpc::Slice::STEAL_REF);
  if (err) {
    return Error::FromStatus(GrpcCode::kInternal, "grpc: error while marshaling: " + err.Text());
  }
  return ::grpc::ByteBuffer(&slice, 1);
}

// Resets the message, then decodes the buffer into it with its own Unmarshal: straight from the
// buffer's slice when it has one, else from a copy of its slices joined.
Error Decode(::grpc::ByteBuffer& buf, const MessageRef& m) {
  ::grpc::Slice slice;
  if (buf.Valid() && !buf.TrySingleSlice(&slice).ok() && !buf.DumpToSingleSlice(&slice).ok()) {
    return Error::FromStatus(GrpcCode::kInternal, "grpc: failed to read the received message");
  }
  m.Reset();
  if (auto err = m.Unmarshal(std::span<const std::uint8_t>(slice.begin(), slice.size())); err) {
    return Error::FromStatus(GrpcCode::kInternal,
                             "grpc: failed to unmarshal the received message: " + err.Text());
  }
  return Error();
}

// One bidirectional call of the callback API. It keeps itself alive until grpc reports the call's
// end (OnDone); a hold keeps grpc from ending it while the stream's owner may still start
// operations.
class StreamCall final : public ::grpc::ClientBidiReactor<::grpc::ByteBuffer, ::grpc::ByteBuffer> {
 public:
  explicit StreamCall(Context caller) : caller_(std::move(caller)) {}

  ::grpc::ClientContext& Client() { return cc_; }

  void Start(std::shared_ptr<StreamCall> self,
             std::shared_ptr<Conn::Live>&& live,
             const std::string& method) {
    live_ = std::move(live);
    self_ = std::move(self);
    auto [ctx, cancel] = caller_.WithCancel();
    stream_ctx_ = ctx;
    cancel_stream_ = cancel;
    cancel_reg_ = caller_.OnCancel([this] { cc_.TryCancel(); });
    live_->stub.PrepareBidiStreamingCall(&cc_, method, ::grpc::StubOptions(), this);
    AddHold();
    // The first read is started at once, so that the end of a stream that nobody reads from is
    // noticed and ends the stream's context.
    read_pending_ = true;
    StartRead(&read_buf_);
    StartCall();
  }

  Context StreamContext() {
    std::lock_guard lock(mu_);
    if (peer_.empty()) return stream_ctx_;
    return stream_ctx_.WithPeer(Peer{peer_, auth_type_});
  }

  Result<Metadata> Header() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return headers_done_ || done_; });
    if (!headers_ok_) return FinalErrorLocked(lock);
    return FromMultimap(cc_.GetServerInitialMetadata());
  }

  Error Recv(const MessageRef& m) {
    std::unique_lock lock(mu_);
    // A read that completed before this call (the first one is started at once) holds a message
    // that nobody has taken yet: it is returned before another read is started.
    if (!read_pending_ && !read_ready_ && !read_failed_) {
      read_pending_ = true;
      StartRead(&read_buf_);
    }
    cv_.wait(lock, [&] { return !read_pending_; });
    if (!read_ready_) return FinalErrorLocked(lock);
    read_ready_ = false;
    ::grpc::ByteBuffer buf;
    buf.Swap(&read_buf_);
    lock.unlock();
    return Decode(buf, m);
  }

  Error Send(const ConstMessageRef& m) {
    TREVALON_ASSIGN_OR_RETURN(auto buf, Encode(m));
    std::unique_lock lock(mu_);
    if (send_closed_)
      return Error::FromStatus(GrpcCode::kInternal, "SendMsg called after CloseSend");
    if (hold_released_ || write_failed_) return ErrEOF();
    write_buf_.Swap(&buf);
    write_pending_ = true;
    StartWrite(&write_buf_);
    cv_.wait(lock, [&] { return !write_pending_; });
    // A failed write means the stream ended; its status is what a receive returns.
    if (write_failed_) return ErrEOF();
    return Error();
  }

  Error CloseSend() {
    std::lock_guard lock(mu_);
    if (send_closed_ || hold_released_) return Error();
    send_closed_ = true;
    StartWritesDone();
    return Error();
  }

  Metadata Trailer() {
    std::lock_guard lock(mu_);
    if (!done_) return Metadata();
    return FromMultimap(cc_.GetServerTrailingMetadata());
  }

  // The owner is done with the stream: cancel it unless it already ended and let grpc finish it.
  void Abandon() {
    std::lock_guard lock(mu_);
    if (!done_) cc_.TryCancel();
    ReleaseHoldLocked();
  }

  void OnReadInitialMetadataDone(bool ok) override {
    std::lock_guard lock(mu_);
    headers_done_ = true;
    headers_ok_ = ok;
    if (ok) {
      peer_ = cc_.peer();
      auto ctx = cc_.auth_context();
      if (ctx && ctx->IsPeerAuthenticated()) auth_type_ = "tls";
    }
    cv_.notify_all();
  }

  void OnReadDone(bool ok) override {
    std::lock_guard lock(mu_);
    read_pending_ = false;
    read_ready_ = ok;
    if (!ok) {
      read_failed_ = true;
      ReleaseHoldLocked();
    }
    cv_.notify_all();
  }

  void OnWriteDone(bool ok) override {
    std::lock_guard lock(mu_);
    write_pending_ = false;
    if (!ok) write_failed_ = true;
    cv_.notify_all();
  }

  void OnWritesDoneDone(bool /*ok*/) override {}

  void OnDone(const ::grpc::Status& s) override {
    std::shared_ptr<StreamCall> self;
    CancelFunc cancel;
    {
      std::lock_guard lock(mu_);
      done_ = true;
      status_ = s;
      self = std::move(self_);
      cancel = std::move(cancel_stream_);
      cv_.notify_all();
    }
    cancel_reg_.reset();
    if (cancel) cancel();
    // `self` goes last: the call may be destroyed here.
  }

 private:
  using Lock = std::unique_lock<std::recursive_mutex>;

  void ReleaseHoldLocked() {
    if (hold_released_) return;
    hold_released_ = true;
    RemoveHold();
  }

  Error FinalErrorLocked(Lock& lock) {
    cv_.wait(lock, [&] { return done_; });
    if (status_.ok()) return ErrEOF();
    return StatusError(status_, caller_);
  }

  // Reactions may run on the thread that starts an operation, so the lock is recursive.
  std::recursive_mutex mu_;
  std::condition_variable_any cv_;
  const Context caller_;
  ::grpc::ClientContext cc_;
  std::shared_ptr<Conn::Live> live_;
  std::shared_ptr<StreamCall> self_;
  std::unique_ptr<Context::Registration> cancel_reg_;
  Context stream_ctx_;
  CancelFunc cancel_stream_;
  ::grpc::ByteBuffer read_buf_;
  ::grpc::ByteBuffer write_buf_;
  bool read_pending_ = false;
  bool read_ready_ = false;  // a completed read's message waits in read_buf_
  bool read_failed_ = false;
  bool write_pending_ = false;
  bool write_failed_ = false;
  bool send_closed_ = false;
  bool hold_released_ = false;
  bool headers_done_ = false;
  bool headers_ok_ = false;
  bool done_ = false;
  ::grpc::Status status_;
  std::string peer_;
  std::string auth_type_;
};

// The stream as its owner holds it; dropping it ends the call.
class GrpcClientStream final : public ClientStream {
 public:
  GrpcClientStream(std::shared_ptr<StreamCall> call, CallOptions opts)
      : call_(std::move(call)), opts_(std::move(opts)) {}
  ~GrpcClientStream() override { call_->Abandon(); }
  Error CloseSend() override { return call_->CloseSend(); }
  Context StreamContext() override { return call_->StreamContext(); }
  Result<Metadata> Header() override { return call_->Header(); }
  Error RecvMsg(MessageRef m) override {
    Error err = call_->Recv(m);
    if (err && !finished_) {
      finished_ = true;
      FinishCallOptions(opts_, call_->Client());
    }
    return err;
  }
  Error SendMsg(ConstMessageRef m) override { return call_->Send(m); }
  Metadata Trailer() override { return call_->Trailer(); }

 private:
  std::shared_ptr<StreamCall> call_;
  CallOptions opts_;
  bool finished_ = false;
};

bool LegalHostChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

void HoldCallbackQueue() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed, on purpose; the call fails at once on its past deadline, without network.
    static auto* channel = new std::shared_ptr<::grpc::Channel>(
        ::grpc::CreateChannel("ipv4:127.0.0.1:1", ::grpc::InsecureChannelCredentials()));
    GenericStub stub(*channel);
    ::grpc::ClientContext cc;
    cc.set_deadline(std::chrono::system_clock::now());
    ::grpc::Slice empty;
    ::grpc::ByteBuffer request(&empty, 1);
    ::grpc::ByteBuffer response;
    std::promise<void> done;
    stub.UnaryCall(&cc,
                   "/trevalon.CallbackQueue/Hold",
                   ::grpc::StubOptions(),
                   &request,
                   &response,
                   [&done](const ::grpc::Status&) { done.set_value(); });
    done.get_future().wait();
  });
}

CallOption WaitForReady(bool wait) {
  return CallOption{[wait](::grpc::ClientContext& cc) { cc.set_wait_for_ready(wait); }, nullptr};
}

CallOption Header(Metadata* out) {
  return CallOption{nullptr, [out](const ::grpc::ClientContext& cc) {
                      *out = FromMultimap(cc.GetServerInitialMetadata());
                    }};
}

CallOption Trailer(Metadata* out) {
  return CallOption{nullptr, [out](const ::grpc::ClientContext& cc) {
                      *out = FromMultimap(cc.GetServerTrailingMetadata());
                    }};
}

DialOption WithChainUnaryInterceptor(std::vector<UnaryInterceptor> interceptors) {
  return [interceptors = std::move(interceptors)](DialSettings& s) {
    s.unary_interceptors.insert(
        s.unary_interceptors.end(), interceptors.begin(), interceptors.end());
  };
}

DialOption WithChainStreamInterceptor(std::vector<StreamInterceptor> interceptors) {
  return [interceptors = std::move(interceptors)](DialSettings& s) {
    s.stream_interceptors.insert(
        s.stream_interceptors.end(), interceptors.begin(), interceptors.end());
  };
}

DialOption WithTransportCredentials(std::shared_ptr<::grpc::ChannelCredentials> creds) {
  return [creds = std::move(creds)](DialSettings& s) { s.credentials = creds; };
}

DialOption WithInsecure() {
  return [](DialSettings& s) { s.insecure = true; };
}

DialOption WithBlock() {
  return [](DialSettings& s) { s.block = true; };
}

DialOption WithBlockTimeout(Duration limit) {
  return [limit](DialSettings& s) { s.block_timeout = limit; };
}

DialOption WithChannelArgument(std::string name, int value) {
  return [name = std::move(name), value](DialSettings& s) { s.int_args.emplace_back(name, value); };
}

DialOption WithChannelArgument(std::string name, std::string value) {
  return [name = std::move(name), value = std::move(value)](DialSettings& s) {
    s.string_args.emplace_back(name, value);
  };
}

Error ErrClientConnClosing() {
  static const Error kClosing =
      Error::FromStatus(GrpcCode::kCanceled, "grpc: the client connection is closing");
  return kClosing;
}

Conn::Conn(std::string target,
           bool secure,
           std::shared_ptr<::grpc::Channel> channel,
           DialSettings settings)
    : target_(std::move(target)),
      secure_(secure),
      unary_(std::move(settings.unary_interceptors)),
      stream_(std::move(settings.stream_interceptors)),
      live_(std::make_shared<Live>(std::move(channel))) {}

Conn::~Conn() = default;

std::shared_ptr<Conn::Live> Conn::LiveOrNull() const {
  std::lock_guard lock(mu_);
  return live_;
}

std::shared_ptr<::grpc::Channel> Conn::Channel() const {
  auto live = LiveOrNull();
  return live ? live->channel : nullptr;
}

Error Conn::Close() {
  std::shared_ptr<Live> live;
  {
    std::lock_guard lock(mu_);
    live = std::move(live_);
  }
  if (!live) return ErrClientConnClosing();
  return Error();
}

bool Conn::Closed() const { return LiveOrNull() == nullptr; }

UnaryInvoker Conn::UnaryNext(std::size_t i) const {
  if (i == unary_.size()) {
    return [](const Context& ctx,
              std::string_view method,
              ConstMessageRef req,
              MessageRef reply,
              Conn& cc,
              const CallOptions& opts) { return cc.InvokeDirect(ctx, method, req, reply, opts); };
  }
  return [this, i](const Context& ctx,
                   std::string_view method,
                   ConstMessageRef req,
                   MessageRef reply,
                   Conn& cc,
                   const CallOptions& opts) {
    return unary_[i](ctx, method, req, reply, cc, UnaryNext(i + 1), opts);
  };
}

Streamer Conn::StreamNext(std::size_t i) const {
  if (i == stream_.size()) {
    return [](const Context& ctx,
              const StreamDesc& desc,
              Conn& cc,
              std::string_view method,
              const CallOptions& opts) { return cc.NewStreamDirect(ctx, desc, method, opts); };
  }
  return [this, i](const Context& ctx,
                   const StreamDesc& desc,
                   Conn& cc,
                   std::string_view method,
                   const CallOptions& opts) {
    return stream_[i](ctx, desc, cc, method, StreamNext(i + 1), opts);
  };
}

Error Conn::Invoke(const Context& ctx,
                   std::string_view method,
                   ConstMessageRef req,
                   MessageRef reply,
                   const CallOptions& opts) {
  return UnaryNext(0)(ctx, method, req, reply, *this, opts);
}

Result<ClientStreamPtr> Conn::NewStream(const Context& ctx,
                                        const StreamDesc& desc,
                                        std::string_view method,
                                        const CallOptions& opts) {
  return StreamNext(0)(ctx, desc, *this, method, opts);
}

Error Conn::InvokeDirect(const Context& ctx,
                         std::string_view method,
                         ConstMessageRef req,
                         MessageRef reply,
                         const CallOptions& opts) {
  auto live = LiveOrNull();
  if (!live) return ErrClientConnClosing();
  if (auto err = ctx.Err(); err) return ContextStatusError(err);
  TREVALON_ASSIGN_OR_RETURN(auto request, Encode(req));

  ::grpc::ClientContext cc;
  TREVALON_RETURN_IF_ERROR(PrepareClientContext(ctx, opts, cc));
  ::grpc::ByteBuffer response;
  ::grpc::Status st;
  {
    // The call runs on this thread; a context that ends meanwhile cancels it from its own.
    auto reg = ctx.OnCancel([&cc] { cc.TryCancel(); });
    if (const UnaryMethod* m = live->FindMethod(method)) {
      st = ::grpc::internal::BlockingUnaryCall(
          live->channel.get(), m->method, &cc, request, &response);
    } else {
      const std::string name(method);
      const ::grpc::internal::RpcMethod once(name.c_str(), ::grpc::internal::RpcMethod::NORMAL_RPC);
      st = ::grpc::internal::BlockingUnaryCall(live->channel.get(), once, &cc, request, &response);
    }
  }
  FinishCallOptions(opts, cc);
  if (!st.ok()) return StatusError(st, ctx);
  return Decode(response, reply);
}

Result<ClientStreamPtr> Conn::NewStreamDirect(const Context& ctx,
                                              const StreamDesc& desc,
                                              std::string_view method,
                                              const CallOptions& opts) {
  (void)desc;  // every stream is opened as a bidirectional call; the description is the caller's
  auto live = LiveOrNull();
  if (!live) return ErrClientConnClosing();
  if (auto err = ctx.Err(); err) return ContextStatusError(err);
  // Streams are callback calls; unary calls are not, so a process that makes none starts no
  // callback queue (and none of the threads that poll it).
  HoldCallbackQueue();
  auto call = std::make_shared<StreamCall>(ctx);
  TREVALON_RETURN_IF_ERROR(PrepareClientContext(ctx, opts, call->Client()));
  call->Start(call, std::move(live), std::string(method));
  return ClientStreamPtr(std::make_shared<GrpcClientStream>(std::move(call), opts));
}

namespace {

// Splits "host:port" ("[v6]:port"); fails with "address X: missing port in address" and the like.
Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view hostport) {
  auto fail = [&](std::string_view why) {
    return Error::New("address " + std::string(hostport) + ": " + std::string(why));
  };
  auto colon = hostport.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host;
  if (!hostport.empty() && hostport.front() == '[') {
    auto end = hostport.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == hostport.size()) return fail("missing port in address");
    if (end + 1 != colon) {
      return fail(hostport[end + 1] == ':' ? "too many colons in address"
                                           : "missing port in address");
    }
    host = hostport.substr(1, end - 1);
    if (host.find_first_of("[]") != std::string_view::npos)
      return fail("unexpected '[' in address");
  } else {
    host = hostport.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
    if (host.find_first_of("[]") != std::string_view::npos)
      return fail("unexpected '[' in address");
  }
  auto port = hostport.substr(colon + 1);
  if (port.find_first_of("[]") != std::string_view::npos) return fail("unexpected ']' in address");
  return std::pair{std::string(host), std::string(port)};
}

}  // namespace

HostPort::HostPort(std::string_view text) : text_(text) {
  auto split = SplitHostPort(text);
  if (!split.ok()) {
    err_ = split.error();
    return;
  }
  std::tie(host_, port_) = std::move(*split);
}

namespace {

// Why a channel in transient failure could not connect. A call that does not wait for the
// connection fails at once with the channel's last connection error ("failed to connect to all
// addresses; last error: ..."); the call is the standard health check, harmless should the channel
// have connected meanwhile. Empty when the call did not fail for want of a connection.
std::string ConnectionFailure(const std::shared_ptr<::grpc::Channel>& channel) {
  GenericStub stub(channel);
  ::grpc::ClientContext cc;
  cc.set_wait_for_ready(false);
  cc.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(2));
  ::grpc::Slice empty;
  ::grpc::ByteBuffer request(&empty, 1);
  ::grpc::ByteBuffer response;
  std::promise<::grpc::Status> done;
  auto status = done.get_future();
  stub.UnaryCall(&cc,
                 "/grpc.health.v1.Health/Check",
                 ::grpc::StubOptions(),
                 &request,
                 &response,
                 [&done](::grpc::Status s) { done.set_value(std::move(s)); });
  const ::grpc::Status st = status.get();
  if (static_cast<GrpcCode>(st.error_code()) != GrpcCode::kUnavailable) return "";
  return st.error_message().empty() ? "unavailable" : st.error_message();
}

// A host with a colon is an IPv6 address, which a target writes in brackets.
bool IsIPv6(std::string_view host) { return host.find(':') != std::string_view::npos; }

DialSettings ApplyDialOptions(const DialOptions& opts) {
  DialSettings s;
  for (const auto& o : opts) o(s);
  return s;
}

// Fails with "address <target>: missing host", "...: invalid host" or "...: invalid port".
Error CheckHostAndPort(const HostPort& target) {
  const std::string& host = target.Host();
  const std::string& port = target.Port();
  auto bad = [&](std::string_view why) {
    return Error::New("address " + target.Text() + ": " + std::string(why));
  };
  if (host.empty()) return bad("missing host");
  if (IsIPv6(host)) {
    if (!std::all_of(host.begin(), host.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return bad("invalid host");
    }
  } else if (!std::all_of(host.begin(), host.end(), LegalHostChar)) {
    return bad("invalid host");
  }
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoi(port) > 65535) {
    return bad("invalid port");
  }
  return Error();
}

// The given transport credentials, or plain text's when WithInsecure asked for it; fails when
// both or neither were given. Its errors record `where`, the dial's place.
Result<std::shared_ptr<::grpc::ChannelCredentials>> TransportCredentials(const DialSettings& s,
                                                                         SourceLocation where) {
  if (s.credentials && s.insecure) {
    return Error::New(
        "grpc: transport credentials are set for an insecure connection "
        "(grpc.WithTransportCredentials() "
        "and grpc.WithInsecure() are both called)",
        where);
  }
  if (!s.credentials && !s.insecure) {
    return Error::New(
        "grpc: no transport security set (use grpc.WithInsecure() explicitly or set credentials)",
        where);
  }
  return s.credentials ? s.credentials : ::grpc::InsecureChannelCredentials();
}

::grpc::ChannelArguments ChannelArguments(const DialSettings& s) {
  ::grpc::ChannelArguments args;
  for (const auto& [name, value] : s.int_args) args.SetInt(name, value);
  for (const auto& [name, value] : s.string_args) args.SetString(name, value);
  return args;
}

// Only the DNS resolver: a target can never name another resolver or a local socket.
std::string DNSTarget(const HostPort& target) {
  const std::string& host = target.Host();
  return "dns:///" + (IsIPv6(host) ? "[" + host + "]" : host) + ":" + target.Port();
}

// Waits until the channel is ready. Fails at the first failed connection attempt with "could not
// connect to <target>: <reason>", with the context's error when it ends first, or with
// ErrDeadlineExceeded() when `limit` passes first (zero or less: no limit). Its errors record
// `where`, the dial's place.
Error AwaitReady(const Context& ctx,
                 const std::shared_ptr<::grpc::Channel>& channel,
                 const HostPort& target,
                 Duration limit,
                 SourceLocation where) {
  auto until = limit > Duration::zero()
                   ? Clock::now() + std::chrono::duration_cast<Clock::duration>(limit)
                   : Clock::time_point::max();
  auto state = channel->GetState(true);
  while (state != GRPC_CHANNEL_READY) {
    TREVALON_RETURN_IF_ERROR(ctx.Err());
    // The first failed connection attempt (refused, unreachable, a failed handshake) ends the
    // dial: waiting for the library's retries would only delay the same error until the limit.
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) {
      if (std::string why = ConnectionFailure(channel); !why.empty()) {
        return Error::New("could not connect to " + target.Text() + ": " + why, where);
      }
    }
    auto now = Clock::now();
    if (now >= until) return ErrDeadlineExceeded();
    // Short waits, so that a cancelled context ends the dial soon.
    auto wake = std::min(until, now + std::chrono::milliseconds(20));
    if (ctx.Deadline()) wake = std::min(wake, *ctx.Deadline());
    channel->WaitForStateChange(state, wake);
    state = channel->GetState(true);
  }
  return Error();
}

}  // namespace

Result<ConnPtr> Dial(const Context& ctx, const HostPort& target, const DialOptions& opts) {
  const SourceLocation here = SourceLocation::Current();  // the place that the dial's errors record
  DialSettings s = ApplyDialOptions(opts);
  TREVALON_RETURN_IF_ERROR(target.Err());
  TREVALON_RETURN_IF_ERROR(CheckHostAndPort(target));
  TREVALON_ASSIGN_OR_RETURN(auto creds, TransportCredentials(s, here));
  auto channel = ::grpc::CreateCustomChannel(DNSTarget(target), creds, ChannelArguments(s));
  if (s.block) {
    TREVALON_RETURN_IF_ERROR(AwaitReady(ctx, channel, target, s.block_timeout, here));
  }
  const bool secure = s.credentials != nullptr;
  return ConnPtr(new Conn(target.Text(), secure, std::move(channel), std::move(s)));
}

Result<ConnPtr> Dial(const Context& ctx, std::string_view target, const DialOptions& opts) {
  return Dial(ctx, HostPort(target), opts);
}

Result<ConnPtr> Dial(std::string_view target, const DialOptions& opts) {
  return Dial(Context::Background(), target, opts);
}

}  // namespace trevalon::rpc
