#include "shared-utils/grpc/restartstream/restartstream.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "shared-utils/log/log.h"
#include "utils/startup/startup.h"

namespace trevalon::rpc::restartstream {

constinit Settings DefaultSettings{};

const Error& ErrStreamClosed() {
  static const Error kErr = Error::New("grpc: stream closed");
  return kErr;
}

namespace {

// The status code as gRPC reads it from an error: an error without a status counts as Unknown.
GrpcCode CodeOf(const Error& err) {
  if (!err) return GrpcCode::kOK;
  return err.Status() ? err.Status()->code : GrpcCode::kUnknown;
}

// The status message of a gRPC error, else the error's text.
std::string Description(const Error& err) {
  return err.Status() ? err.Status()->message : err.Text();
}

class RestartingStream final : public ClientStream {
 public:
  RestartingStream(log::Logger log,
                   Context ctx,
                   StreamDesc desc,
                   Conn& cc,
                   std::string method,
                   Streamer streamer,
                   CallOptions opts,
                   const Settings& settings,
                   Sleeper sleep)
      : log_(std::move(log)),
        ctx_(std::move(ctx)),
        desc_(std::move(desc)),
        cc_(cc.shared_from_this()),
        method_(std::move(method)),
        streamer_(std::move(streamer)),
        opts_(std::move(opts)),
        retryable_codes_(settings.RetryableCodes),
        backoff_(settings.Backoff),
        sleep_(std::move(sleep)) {}

  ~RestartingStream() override {
    std::unique_lock lock(mu_);
    if (cancel_) cancel_();
  }

  // Opens the first stream.
  Error Open() {
    std::unique_lock lock(mu_);
    return StartLocked();
  }

  Error CloseSend() override {
    auto s = Current();
    if (!s) return ErrStreamClosed();
    return s->CloseSend();
  }

  Context StreamContext() override {
    auto s = Current();
    return s ? s->StreamContext() : ctx_;
  }

  Result<Metadata> Header() override {
    auto s = Current();
    if (!s) return ErrStreamClosed();
    return s->Header();
  }

  Metadata Trailer() override {
    auto s = Current();
    return s ? s->Trailer() : Metadata();
  }

  Error RecvMsg(MessageRef m) override {
    for (int n = 0;; ++n) {
      auto s = Current();
      if (!s) return ErrStreamClosed();
      Error err = s->RecvMsg(m);
      if (!err) return Error();
      (void)s->CloseSend();
      TREVALON_RETURN_IF_ERROR(ctx_.Err());
      if (err == ErrEOF()) return err;
      if (!Retryable(err)) return err;
      {
        std::unique_lock lock(mu_);
        TREVALON_RETURN_IF_ERROR(StartLocked());
      }
      Duration d = backoff_.Backoff(n);
      log_->WithFields({{"error", Description(err)}, {"duration", d}})
          ->Debug("restartstream: backing off RecvMsg");
      TREVALON_RETURN_IF_ERROR(Sleep(d));
    }
  }

  Error SendMsg(ConstMessageRef m) override {
    if (!desc_.client_streams) {
      // Keep the request for sending it again on a reopened stream; a request that does not
      // encode fails the send below all the same.
      auto kept = m.Retain();
      if (kept.ok()) {
        std::lock_guard lock(argument_mu_);
        argument_ = std::move(kept).value();
      }
    }
    for (int n = 0;; ++n) {
      auto s = Current();
      if (!s) return ErrStreamClosed();
      Error err = s->SendMsg(m);
      if (!err) return Error();
      (void)s->CloseSend();
      TREVALON_RETURN_IF_ERROR(ctx_.Err());
      if (!Retryable(err)) return err;
      Duration d = backoff_.Backoff(n);
      log_->WithFields({{"error", Description(err)}, {"duration", d}})
          ->Debug("restartstream: backing off SendMsg");
      TREVALON_RETURN_IF_ERROR(Sleep(d));
      // The sending side of `s` is closed now: only a stream that a receive reopened meanwhile can
      // take the message, so without one the send's error is final.
      if (Current() == s) return err;
    }
  }

 private:
  ClientStreamPtr Current() {
    std::shared_lock lock(mu_);
    return stream_;
  }

  bool Retryable(const Error& err) const {
    GrpcCode code = CodeOf(err);
    return std::find(retryable_codes_.begin(), retryable_codes_.end(), code) !=
           retryable_codes_.end();
  }

  Error Sleep(Duration d) { return sleep_ ? sleep_(ctx_, d) : ctx_.WaitFor(d); }

  // Opens (again) with the write lock held for the whole run, back-off sleeps included.
  Error StartLocked() {
    for (;;) {
      if (retries_ >= 0) {
        Duration d = backoff_.Backoff(retries_);
        log_->WithField("duration", d)->Debug("restartstream: backing off");
        TREVALON_RETURN_IF_ERROR(Sleep(d));
      }
      if (cancel_) cancel_();
      log_->Debug("restartstream: starting");
      auto [attempt_ctx, cancel] = ctx_.WithCancel();
      cancel_ = cancel;
      auto opened = streamer_(attempt_ctx, desc_, *cc_, method_, opts_);
      if (opened.ok()) {
        stream_ = std::move(opened).value();
        retries_ = 0;
        log::Logger log = log_;
        Context stream_ctx = stream_->StreamContext();
        if (const Peer* peer = stream_ctx.GetPeer())
          log = log->WithField("server-ip", peer->address);
        if (!desc_.client_streams) {
          std::optional<ConstMessageRef> argument;
          {
            std::lock_guard lock(argument_mu_);
            argument = argument_;
          }
          if (argument) {
            (void)stream_->SendMsg(*argument);
            (void)stream_->CloseSend();
          }
        }
        log->Debug("restartstream: started");
        return Error();
      }
      stream_ = nullptr;
      Error err = opened.error();
      log_->WithField("error", Description(err))->Debug("restartstream: setup unsuccessful");
      TREVALON_RETURN_IF_ERROR(ctx_.Err());
      if (!Retryable(err)) return err;
      Duration d = backoff_.Backoff(retries_);
      log_->WithField("duration", d)->Debug("restartstream: backing off Start");
      TREVALON_RETURN_IF_ERROR(Sleep(d));
      ++retries_;
    }
  }

  const log::Logger log_;
  const Context ctx_;
  const StreamDesc desc_;
  // Held, not borrowed: a reopening runs the connection's chain long after the opening returned,
  // and the caller may have let go of the connection by then.
  const ConnPtr cc_;
  const std::string method_;
  const Streamer streamer_;
  const CallOptions opts_;
  const std::vector<GrpcCode> retryable_codes_;
  const backoff::Config backoff_;
  const Sleeper sleep_;

  std::mutex argument_mu_;
  std::optional<ConstMessageRef> argument_;  // the request to send again (no client streaming)

  // Guards the current stream and the opening: read for each operation, written by a reopening.
  std::shared_mutex mu_;
  int retries_ = -1;  // failed openings since the last successful one; -1 before the first
  CancelFunc cancel_;
  ClientStreamPtr stream_;
};

}  // namespace

StreamInterceptor Interceptor(Settings settings, Sleeper sleep) {
  return [settings = std::move(settings), sleep = std::move(sleep)](
             const Context& ctx,
             const StreamDesc& desc,
             Conn& cc,
             std::string_view method,
             const Streamer& next,
             const CallOptions& opts) -> Result<ClientStreamPtr> {
    auto stream = std::make_shared<RestartingStream>(log::Get()->WithField("method", method),
                                                     ctx,
                                                     desc,
                                                     cc,
                                                     std::string(method),
                                                     next,
                                                     opts,
                                                     settings,
                                                     sleep);
    TREVALON_RETURN_IF_ERROR(stream->Open());
    return ClientStreamPtr(std::move(stream));
  };
}

void Init() {
  static Startup s;
  s.Run("shared-utils/grpc/restartstream", [] {
    DefaultSettings = Settings{{GrpcCode::kCanceled,
                                GrpcCode::kUnknown,
                                GrpcCode::kDeadlineExceeded,
                                GrpcCode::kAborted,
                                GrpcCode::kUnavailable},
                               backoff::DefaultConfig};
    (void)ErrStreamClosed();
  });
}

}  // namespace trevalon::rpc::restartstream
