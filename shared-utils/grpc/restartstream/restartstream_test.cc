/*
 * Exercises the restarting stream first against scripted fakes and then, in the last two tests,
 * against a real gRPC server. A fake opener hands out scripted openings, each either an error or a
 * fake stream whose receives and sends answer from queues, while a recording sleeper takes the
 * place of the back-off wait. A test fills these queues, opens a stream through the interceptor
 * and then checks the returned errors, the number of openings, the sleeps and the logged steps.
 * Most tests therefore run without real waiting, and the order of the queued results decides which
 * retry path is taken.
 */
#include "shared-utils/grpc/restartstream/restartstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"
#include "testing/logrecorder/log_recorder.h"

namespace trevalon::rpc::restartstream {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using trevalon::testkit::grpcserver::RawMessage;
using trevalon::testkit::logrecorder::LogRecorder;
using Names = std::vector<std::string>;

// A stream whose receives and sends answer from scripts; an exhausted script answers ErrEOF().
class FakeStream final : public ClientStream {
 public:
  explicit FakeStream(Context ctx) : ctx_(std::move(ctx)) {}

  std::deque<Error> recv_results;  // no error: a message "m" is delivered
  std::deque<Error> send_results;  // exhausted: the send succeeds
  Error default_send;              // what sends answer once send_results is exhausted
  std::vector<std::string> sent;
  int close_sends = 0;

  Error CloseSend() override {
    std::lock_guard lock(mu_);
    ++close_sends;
    return Error();
  }
  Context StreamContext() override { return ctx_; }
  Result<Metadata> Header() override { return Metadata(); }
  Metadata Trailer() override { return Metadata(); }
  // Takes the next scripted result. The message is filled in only on success, so a failed receive
  // leaves the caller's message as it was.
  Error RecvMsg(MessageRef m) override {
    std::lock_guard lock(mu_);
    if (recv_results.empty()) return ErrEOF();
    Error err = recv_results.front();
    recv_results.pop_front();
    if (!err) {
      std::string_view text = "m";
      (void)m.Unmarshal(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return err;
  }
  Error SendMsg(ConstMessageRef m) override {
    std::lock_guard lock(mu_);
    // The bytes are recorded before the result is chosen, so `sent` also lists messages whose send
    // then failed. The tests count attempts this way.
    auto bytes = m.Marshal();
    sent.emplace_back(bytes->begin(), bytes->end());
    if (send_results.empty()) return default_send;
    Error err = send_results.front();
    send_results.pop_front();
    return err;
  }

 private:
  // Held within each call on the script and the counters. The tests touch the public fields
  // without it, so they do so only while no call on this stream is running.
  std::mutex mu_;
  // The restarter reads the peer for its "server-ip" log field from this context, so a test sets
  // that field by passing in a context with a peer.
  Context ctx_;
};

// Hands out the scripted results of openings in order and records each opening.
struct FakeOpener {
  // One entry is consumed per opening, so a test must queue at least as many as it causes: front()
  // on an empty deque is undefined behaviour.
  std::deque<Result<std::shared_ptr<FakeStream>>> results;
  std::atomic<int> openings = 0;
  std::vector<Context> contexts;

  // The returned function points back to this object, and a stream keeps it for reopening, so the
  // opener has to outlive every use of the stream.
  Streamer AsStreamer() {
    return [this](const Context& ctx,
                  const StreamDesc&,
                  Conn&,
                  std::string_view,
                  const CallOptions&) -> Result<ClientStreamPtr> {
      ++openings;
      // Kept so that a test can see later whether the context of a given attempt was cancelled.
      contexts.push_back(ctx);
      auto r = results.front();
      results.pop_front();
      TREVALON_ASSIGN_OR_RETURN(auto stream, std::move(r));
      return ClientStreamPtr(stream);
    };
  }
};

// Stands in for the back-off wait: it notes the requested duration and returns at once, which lets
// tests compare exact delays without spending the time.
struct SleepRecorder {
  std::vector<Duration> sleeps;
  std::function<void()> during;  // runs inside a sleep, once
  Sleeper AsSleeper() {
    return [this](const Context& ctx, Duration d) -> Error {
      sleeps.push_back(d);
      // The hook is taken out before it runs. It may itself cause further back-offs through this
      // same sleeper, and these must not start it again.
      if (auto f = std::exchange(during, nullptr)) f();
      // Keeps the sleeper's contract: once the context has ended, its error is returned, and the
      // restarter gives up instead of trying again.
      return ctx.Err();
    };
  }
};

class RestartStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Until Init() has run, DefaultSettings holds no retryable codes, and with an empty list no
    // error would lead to a retry.
    Init();
    // A connection that is never used: the fake opener stands in for the library.
    auto conn = Dial("127.0.0.1:1", {WithInsecure()});
    ASSERT_TRUE(conn.ok());
    conn_ = *conn;
  }

  std::shared_ptr<FakeStream> NewFake(const Context& ctx = {}) {
    return std::make_shared<FakeStream>(ctx);
  }

  // Opens through the interceptor with the default settings and both fakes. The recorder needs to
  // be the default logger only during this call, because the interceptor fetches the logger once
  // and the stream keeps it.
  Result<ClientStreamPtr> Open(const StreamDesc& desc, const Context& ctx = {}) {
    trevalon::testkit::logrecorder::ScopedDefaultLogger use(rec_);
    return Interceptor(DefaultSettings, sleeper_.AsSleeper())(
        ctx, desc, *conn_, "/test.Service/Watch", opener_.AsStreamer(), {});
  }

  // Server streaming without client streaming: in this mode the restarter keeps the request and
  // sends it again after a reopening.
  const StreamDesc kServerStream{"Watch", true, false};
  ConnPtr conn_;
  FakeOpener opener_;
  SleepRecorder sleeper_;
  LogRecorder rec_;
};

TEST_F(RestartStreamTest, DefaultSettings) {
  EXPECT_EQ(DefaultSettings.RetryableCodes,
            (std::vector<GrpcCode>{GrpcCode::kCanceled,
                                   GrpcCode::kUnknown,
                                   GrpcCode::kDeadlineExceeded,
                                   GrpcCode::kAborted,
                                   GrpcCode::kUnavailable}));
  EXPECT_EQ(DefaultSettings.Backoff.BaseDelay, backoff::DefaultConfig.BaseDelay);
  EXPECT_EQ(DefaultSettings.Backoff.MaxDelay, backoff::DefaultConfig.MaxDelay);
  EXPECT_EQ(ErrStreamClosed().Text(), "grpc: stream closed");
}

// The retry counter starts at -1, which skips the back-off ahead of the first attempt. Only later
// attempts, and reopenings after a success, wait first.
TEST_F(RestartStreamTest, FirstOpeningDoesNotSleep) {
  Peer peer{"ipv4:10.1.2.3:1904", ""};
  opener_.results.push_back(NewFake(Context().WithPeer(peer)));
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  EXPECT_TRUE(sleeper_.sleeps.empty());
  EXPECT_EQ(rec_.Messages(), (Names{"restartstream: starting", "restartstream: started"}));
  auto started = rec_.WithMessage("restartstream: started");
  EXPECT_EQ(LogRecorder::Field(started[0], "server-ip"), "ipv4:10.1.2.3:1904");
  EXPECT_EQ(LogRecorder::Field(started[0], "method"), "/test.Service/Watch");
}

// A failed first opening waits at two places. After the failure the counter is still -1, giving
// Backoff(-1); it then rises to 0, and the next round begins with Backoff(0) before the streamer
// is called again.
TEST_F(RestartStreamTest, FirstOpeningFailingWithUnavailableBacksOffTwiceThenRetries) {
  opener_.results.push_back(Error::FromStatus(GrpcCode::kUnavailable, "connection refused"));
  opener_.results.push_back(NewFake());
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ(opener_.openings, 2);
  EXPECT_EQ(rec_.Messages(),
            (Names{"restartstream: starting",
                   "restartstream: setup unsuccessful",
                   "restartstream: backing off Start",
                   "restartstream: backing off",
                   "restartstream: starting",
                   "restartstream: started"}));
  EXPECT_EQ(LogRecorder::Field(rec_.WithMessage("restartstream: setup unsuccessful")[0], "error"),
            "connection refused");
  ASSERT_EQ(sleeper_.sleeps.size(), 2u);
  EXPECT_GE(sleeper_.sleeps[0], milliseconds(800));  // Backoff(-1): the base delay with jitter
  EXPECT_LT(sleeper_.sleeps[0], milliseconds(1200));
  EXPECT_EQ(sleeper_.sleeps[1], seconds(1));  // Backoff(0): exactly the base delay
  // The first attempt's context was cancelled before the second attempt.
  EXPECT_EQ(opener_.contexts[0].Err(), ErrCanceled());
  // Must be checked while `stream` is alive, since destroying the restarting stream cancels the
  // context of its current attempt.
  EXPECT_FALSE(opener_.contexts[1].Err());
}

// InvalidArgument is not among the retryable codes, so the opening ends before any back-off and
// the caller gets the error in place of a stream.
TEST_F(RestartStreamTest, FirstOpeningFailingWithInvalidArgumentReturnsAtOnce) {
  Error invalid = Error::FromStatus(GrpcCode::kInvalidArgument, "bad request");
  opener_.results.push_back(invalid);
  auto stream = Open(kServerStream);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error(), invalid);
  EXPECT_TRUE(sleeper_.sleeps.empty());
  EXPECT_EQ(opener_.openings, 1);
}

// The receive closes the sending side of the broken stream, reopens, replays the kept request and
// then receives from the new stream, all within one RecvMsg call.
TEST_F(RestartStreamTest, FailedReceiveReopensAndSendsTheRequestAgain) {
  auto first = NewFake();
  first->recv_results = {Error::FromStatus(GrpcCode::kUnavailable, "transport is closing")};
  auto second = NewFake();
  second->recv_results = {Error()};
  opener_.results = {first, second};
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());

  RawMessage m;
  {
    trevalon::testkit::logrecorder::ScopedDefaultLogger use(rec_);
    ASSERT_FALSE((*stream)->RecvMsg(m));
  }
  EXPECT_EQ(m.Text(), "m");  // from the reopened stream
  EXPECT_EQ(opener_.openings, 2);
  EXPECT_EQ(second->sent, Names{"req"});
  // The caller's own CloseSend went to the first stream. This one comes from the reopening, which
  // half-closes after replaying the request.
  EXPECT_EQ(second->close_sends, 1);
  // A successful opening sets the counter to 0, so the reopening first waits Backoff(0) = 1s.
  // RecvMsg then adds its own Backoff(0) = 1s before it receives again.
  EXPECT_EQ(sleeper_.sleeps, (std::vector<Duration>{seconds(1), seconds(1)}));
  auto msgs = rec_.Messages();
  // Skips the two messages of the first opening, "starting" and "started".
  EXPECT_EQ(std::vector<std::string>(msgs.begin() + 2, msgs.end()),
            (Names{"restartstream: backing off",
                   "restartstream: starting",
                   "restartstream: started",
                   "restartstream: backing off RecvMsg"}));
  auto backing = rec_.WithMessage("restartstream: backing off RecvMsg");
  EXPECT_EQ(LogRecorder::Field(backing[0], "error"), "transport is closing");
  EXPECT_EQ(LogRecorder::Field(backing[0], "duration"), "1s");
}

// The end of the stream is tested for ahead of the retryable codes. Without that order it would
// count as Unknown, which is retryable by default, and a finished stream would be opened again.
TEST_F(RestartStreamTest, EndOfStreamIsReturnedWithoutReopening) {
  opener_.results.push_back(NewFake());
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  RawMessage m;
  EXPECT_EQ((*stream)->RecvMsg(m), ErrEOF());
  EXPECT_EQ(opener_.openings, 1);
  EXPECT_TRUE(sleeper_.sleeps.empty());
}

TEST_F(RestartStreamTest, NonRetryableReceiveErrorIsReturnedUnchanged) {
  auto fake = NewFake();
  Error denied = Error::FromStatus(GrpcCode::kPermissionDenied, "no rights");
  fake->recv_results = {denied};
  opener_.results.push_back(fake);
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  RawMessage m;
  EXPECT_EQ((*stream)->RecvMsg(m), denied);
  // The sending side is closed after any failed receive, before it is decided whether the error
  // can be retried.
  EXPECT_EQ(fake->close_sends, 1);
  EXPECT_EQ(opener_.openings, 1);
}

// When a reopening fails with a code that is not retryable, the current stream is cleared. The
// receive that caused it returns the opening's error, and later operations find no stream and
// answer ErrStreamClosed().
TEST_F(RestartStreamTest, FailedReopeningLeavesNoStream) {
  auto fake = NewFake();
  fake->recv_results = {Error::FromStatus(GrpcCode::kUnavailable, "gone")};
  Error invalid = Error::FromStatus(GrpcCode::kInvalidArgument, "bad");
  opener_.results = {fake, invalid};
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  RawMessage m;
  EXPECT_EQ((*stream)->RecvMsg(m), invalid);
  EXPECT_EQ((*stream)->RecvMsg(m), ErrStreamClosed());
  EXPECT_EQ((*stream)->SendMsg(RawMessage("x")), ErrStreamClosed());
  EXPECT_EQ((*stream)->CloseSend(), ErrStreamClosed());
  EXPECT_EQ((*stream)->Header().error(), ErrStreamClosed());
}

TEST_F(RestartStreamTest, SendOnAClosedSendingSideReturnsItsErrorInsteadOfRetryingForEver) {
  auto fake = NewFake();
  fake->default_send = ErrEOF();  // a stream that ended: every send fails, with code Unknown
  opener_.results.push_back(fake);
  // Client streaming only, so no request is kept for replay.
  auto stream = Open(StreamDesc{"Push", false, true});
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ((*stream)->SendMsg(RawMessage("a")), ErrEOF());
  EXPECT_EQ(fake->sent, Names{"a"});
  // One back-off of 1s passes before the sender sees that the current stream is still the one that
  // failed, and gives up.
  EXPECT_EQ(sleeper_.sleeps, std::vector<Duration>{seconds(1)});
}

// The receive runs on the same thread, inside the sender's sleep. This works because SendMsg holds
// no lock while it backs off; otherwise the reopening could not take the write lock.
TEST_F(RestartStreamTest, FailedSendGoesOnTheStreamThatAReceiveReopened) {
  auto first = NewFake();
  first->send_results = {Error::FromStatus(GrpcCode::kUnavailable, "transport is closing")};
  first->recv_results = {Error::FromStatus(GrpcCode::kUnavailable, "transport is closing")};
  auto second = NewFake();
  opener_.results = {first, second};
  auto stream = Open(kServerStream);
  ASSERT_TRUE(stream.ok());
  // While the sender backs off, a receiver finds the stream broken and reopens it.
  sleeper_.during = [&] {
    RawMessage m;
    EXPECT_EQ((*stream)->RecvMsg(m), ErrEOF());
  };
  EXPECT_FALSE((*stream)->SendMsg(RawMessage("req")));
  EXPECT_EQ(opener_.openings, 2);
  // The reopening sent the kept request and closed its side; then the sender's retry went there.
  EXPECT_EQ(second->sent, (Names{"req", "req"}));
}

// After a failed receive the caller's context is looked at before the error code, so the result is
// Canceled although Unavailable would have allowed a reopening.
TEST_F(RestartStreamTest, EndedContextStopsRetries) {
  auto [ctx, cancel] = Context().WithCancel();
  auto fake = NewFake();
  fake->recv_results = {Error::FromStatus(GrpcCode::kUnavailable, "gone")};
  opener_.results.push_back(fake);
  auto stream = Open(kServerStream, ctx);
  ASSERT_TRUE(stream.ok());
  cancel();
  RawMessage m;
  EXPECT_EQ((*stream)->RecvMsg(m), ErrCanceled());
  EXPECT_EQ(opener_.openings, 1);
}

TEST_F(RestartStreamTest, BackOffSleepEndsWhenTheContextEnds) {
  // With the real sleep and an hour of back-off, only the end of the context can end the wait.
  Settings slow = DefaultSettings;
  slow.Backoff.BaseDelay = std::chrono::hours(1);
  // Raised as well, so that the maximum stays above the one-hour base.
  slow.Backoff.MaxDelay = std::chrono::hours(2);
  auto [ctx, cancel] = Context().WithCancel();
  opener_.results.push_back(Error::FromStatus(GrpcCode::kUnavailable, "connection refused"));
  trevalon::testkit::logrecorder::ScopedDefaultLogger use(rec_);
  std::thread canceller([&, cancel = cancel] {
    // Cancel once the restarter has begun its back-off.
    while (rec_.WithMessage("restartstream: backing off Start").empty()) std::this_thread::yield();
    cancel();
  });
  auto stream = Interceptor(slow)(
      ctx, kServerStream, *conn_, "/test.Service/Watch", opener_.AsStreamer(), {});
  // Joined ahead of the assertions: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the program.
  canceller.join();
  EXPECT_EQ(opener_.openings, 1);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error(), ErrCanceled());
}

// The opening succeeds here and the failure shows up at the first receive. The first scripted
// reply ends the call with Unavailable, and the second delivers "x" and "y" before the normal end.
TEST(RestartStream, ReopensARealStreamAfterUnavailable) {
  Init();
  auto server = trevalon::testkit::grpcserver::GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  trevalon::testkit::grpcserver::Reply ok;
  ok.messages = {{'x'}, {'y'}};
  (*server)->Script(
      "/test.Service/Watch",
      trevalon::testkit::grpcserver::Reply::Status(GrpcCode::kUnavailable, "restarting"));
  (*server)->Script("/test.Service/Watch", ok);
  SleepRecorder sleeper;
  auto conn =
      Dial((*server)->Address(),
           {WithInsecure(),
            WithBlock(),
            WithChainStreamInterceptor({Interceptor(DefaultSettings, sleeper.AsSleeper())})});
  ASSERT_TRUE(conn.ok());
  auto stream =
      (*conn)->NewStream(Context(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());
  std::string got;
  RawMessage m;
  Error err;
  while (!(err = (*stream)->RecvMsg(m))) got += m.Text();
  EXPECT_EQ(err, ErrEOF());
  EXPECT_EQ(got, "xy");
  auto calls = (*server)->Calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<trevalon::testkit::grpcserver::Bytes> want = {{'r', 'e', 'q'}};
  // Both calls carry the request although the caller sent it once; the second copy is the replay.
  for (const auto& c : calls) EXPECT_EQ(c.requests, want);
  EXPECT_EQ(sleeper.sleeps, (std::vector<Duration>{seconds(1), seconds(1)}));
}

// The stream shares ownership of its connection, so a reopening still works after the caller's
// pointer is gone.
TEST(RestartStream, AStreamKeepsItsConnectionForReopening) {
  Init();
  auto server = trevalon::testkit::grpcserver::GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  trevalon::testkit::grpcserver::Reply ok;
  ok.messages = {{'x'}};
  (*server)->Script(
      "/test.Service/Watch",
      trevalon::testkit::grpcserver::Reply::Status(GrpcCode::kUnavailable, "restarting"));
  (*server)->Script("/test.Service/Watch", ok);
  SleepRecorder sleeper;
  auto conn =
      Dial((*server)->Address(),
           {WithInsecure(),
            WithBlock(),
            WithChainStreamInterceptor({Interceptor(DefaultSettings, sleeper.AsSleeper())})});
  ASSERT_TRUE(conn.ok());
  auto stream =
      (*conn)->NewStream(Context(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());
  // The caller lets go of the connection; the reopening after the failure still needs it.
  conn = Error::New("dropped");
  RawMessage m;
  Error err = (*stream)->RecvMsg(m);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(m.Text(), "x");
  EXPECT_EQ((*server)->Calls().size(), 2u);
}

}  // namespace
}  // namespace trevalon::rpc::restartstream
