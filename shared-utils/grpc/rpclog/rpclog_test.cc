/*
 * Checks what the logging interceptors write, by giving them a recorder as their logger and
 * reading its entries after the calls. Unary calls and one full stream run against a local
 * scripted server; failed stream openings use a streamer that returns a chosen error, and the
 * selection of metadata is tested on contexts alone. Tests that send the access key end by
 * searching the recorded fields for it. The stream's last line comes from another thread, so that
 * test has to wait for it before comparing messages.
 */
#include "shared-utils/grpc/rpclog/rpclog.h"

#include <gtest/gtest.h>

#include <thread>

#include "shared-utils/grpc/vklctx/vklctx.h"
#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"
#include "testing/logrecorder/log_recorder.h"

namespace trevalon::rpc::rpclog {
namespace {

using trevalon::testkit::grpcserver::GrpcServer;
using trevalon::testkit::grpcserver::RawMessage;
using trevalon::testkit::grpcserver::Reply;
using trevalon::testkit::logrecorder::LogRecorder;
using Names = std::vector<std::string>;

// Both the client context and the leak check use this constant, so the text searched for is
// exactly the text sent.
constexpr char kAccessKey[] = "vkl-account-v2.secret-access-key";

class RpclogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = GrpcServer::StartPlain();
    ASSERT_TRUE(server.ok());
    server_ = std::move(server).value();
  }

  // Takes the options by value because it appends to them. A failed dial is recorded without
  // stopping the test, since a fatal assertion cannot be used in a function that returns a value;
  // callers therefore assert that the result is not null.
  ConnPtr DialWith(DialOptions opts) {
    opts.push_back(WithInsecure());
    opts.push_back(WithBlock());
    auto conn = Dial(server_->Address(), opts);
    EXPECT_TRUE(conn.ok());
    return conn.ok() ? *conn : nullptr;
  }

  // The context of the application client's calls.
  static Context ClientContext() {
    // The empty address still becomes a metadata pair, but "net-address" is not among the logged
    // keys, so the tests below expect no field for it.
    Context ctx = vklctx::OutgoingContextWithServiceInfo(Context(), "device-trevalon", "2.0.0", "");
    return vklctx::OutgoingContextWithKey(ctx, kAccessKey);
  }

  std::unique_ptr<GrpcServer> server_;
};

// No field of any entry holds the access key.
void ExpectNoAccessKey(const LogRecorder& rec) {
  // A substring search also finds a key that was joined with other values or placed inside an
  // error text. With no entries the loop passes without checking anything, so the tests first
  // assert that the expected line exists.
  for (const auto& e : rec.Entries()) {
    for (const auto& f : e.fields) {
      EXPECT_EQ(f.value.Text().find(kAccessKey), std::string::npos) << f.name;
    }
  }
}

TEST_F(RpclogTest, SuccessfulCallLogsCallDoneWithItsFields) {
  server_->Script("/handler.ApplicationManager/GetDevice", Reply::Message({}));
  LogRecorder rec;
  auto conn = DialWith({WithChainUnaryInterceptor({UnaryClientInterceptor(rec.Logger())})});
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  ASSERT_FALSE(conn->Invoke(ClientContext(), "/handler.ApplicationManager/GetDevice", req, reply));
  auto entries = rec.WithMessage("rpc-client: call done");
  ASSERT_EQ(entries.size(), 1u);
  const auto& e = entries[0];
  EXPECT_EQ(e.level, log::Level::kDebug);
  // The names are compared in alphabetical order, while the interceptor sets the method first and
  // the duration after the context's fields. There is no "caller-ip" because this context has no
  // peer.
  EXPECT_EQ(LogRecorder::FieldNames(e),
            (Names{"auth-type", "duration", "method", "service-name", "service-version"}));
  EXPECT_EQ(LogRecorder::Field(e, "method"), "/handler.ApplicationManager/GetDevice");
  EXPECT_EQ(LogRecorder::Field(e, "auth-type"), "key");
  EXPECT_EQ(LogRecorder::Field(e, "service-name"), "device-trevalon");
  EXPECT_EQ(LogRecorder::Field(e, "service-version"), "2.0.0");
  // The duration has to be stored as a duration value; a field holding text would give null here.
  EXPECT_NE(e.fields.Find("duration")->Get<log::Value::Duration>(), nullptr);
  ExpectNoAccessKey(rec);
}

TEST_F(RpclogTest, FailedCallLogsCallFailedAndReturnsTheErrorUnchanged) {
  server_->Script("/handler.ApplicationManager/GetDevice",
                  Reply::Status(GrpcCode::kNotFound, "device not found"));
  LogRecorder rec;
  Error seen;
  // Listed second in the chain, so it runs inside the logging interceptor and captures the very
  // error that one receives. Comparing it with the caller's error shows that logging passes it on
  // unchanged.
  UnaryInterceptor inner = [&seen](const Context& ctx,
                                   std::string_view method,
                                   ConstMessageRef req,
                                   MessageRef reply,
                                   Conn& cc,
                                   const UnaryInvoker& next,
                                   const CallOptions& opts) {
    seen = next(ctx, method, req, reply, cc, opts);
    return seen;
  };
  auto conn = DialWith({WithChainUnaryInterceptor({UnaryClientInterceptor(rec.Logger()), inner})});
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  Error err = conn->Invoke(ClientContext(), "/handler.ApplicationManager/GetDevice", req, reply);
  EXPECT_EQ(err, seen);
  auto entries = rec.WithMessage("rpc-client: call failed");
  ASSERT_EQ(entries.size(), 1u);
  // The same fields as for a successful call, plus "error".
  EXPECT_EQ(LogRecorder::FieldNames(entries[0]),
            (Names{"auth-type", "duration", "error", "method", "service-name", "service-version"}));
  EXPECT_EQ(LogRecorder::Field(entries[0], "error"),
            "rpc error: code = NotFound desc = device not found");
  EXPECT_TRUE(rec.WithMessage("rpc-client: call done").empty());
  ExpectNoAccessKey(rec);
}

TEST_F(RpclogTest, WithoutALoggerLogsThroughTheDefaultCurrentAtEachCall) {
  server_->Script("/test.Service/Echo", Reply::Message({}));
  // Built before either recorder becomes the default. A logger looked up at construction instead
  // of at each call would leave both recorders empty.
  auto conn = DialWith({WithChainUnaryInterceptor({UnaryClientInterceptor()})});
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  LogRecorder first, second;
  {
    trevalon::testkit::logrecorder::ScopedDefaultLogger use(first);
    ASSERT_FALSE(conn->Invoke(Context(), "/test.Service/Echo", req, reply));
  }
  {
    trevalon::testkit::logrecorder::ScopedDefaultLogger use(second);
    ASSERT_FALSE(conn->Invoke(Context(), "/test.Service/Echo", req, reply));
  }
  // One line in each recorder shows that the second call followed the change of default and did
  // not also reach the first.
  EXPECT_EQ(first.Messages(), Names{"rpc-client: call done"});
  EXPECT_EQ(second.Messages(), Names{"rpc-client: call done"});
}

TEST(FieldsFromOutgoingContext, SelectsAndJoinsMetadata) {
  struct Row {
    const char* name;
    Metadata md;
    std::vector<std::pair<std::string, std::string>> want;
  };
  // In the first row the empty first "key" decides: the later "k" is ignored and no "auth-type"
  // appears. Other keys collect their non-empty values in metadata order, so "b" then "a" gives
  // "b,a", not a sorted text.
  const Row rows[] = {
      {"key with empty first value", Metadata{{"key", ""}, {"key", "k"}}, {}},
      {"key and token", Metadata{{"key", "k"}, {"token", "t"}}, {{"auth-type", "key,token"}}},
      {"service name twice",
       Metadata{{"service-name", "b"}, {"service-name", "a"}},
       {{"service-name", "b,a"}}},
      {"empty values skipped",
       Metadata{{"id", ""}, {"limit", "10"}, {"offset", "20"}},
       {{"limit", "10"}, {"offset", "20"}}},
      {"net-address never", Metadata{{"net-address", "1.2.3.4"}, {"id", "x"}}, {{"id", "x"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log::Fields fields = FieldsFromOutgoingContext(Context().WithOutgoingMetadata(row.md));
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : fields) got.emplace_back(f.name, f.value.Text());
    // Sorting by name makes the comparison independent of field order, so each row's expected
    // pairs must be listed in name order too.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, row.want);
  }
  Context with_peer = Context()
                          .WithOutgoingMetadata(Metadata{{"key", "k"}})
                          .WithPeer(Peer{"ipv4:10.0.0.1:1904", "tls"});
  log::Fields fields = FieldsFromOutgoingContext(with_peer);
  EXPECT_EQ(fields.Find("caller-ip")->Text(), "ipv4:10.0.0.1:1904");
  // The peer's type is added before the credentials found in the metadata, hence "tls,key" and not
  // "key,tls".
  EXPECT_EQ(fields.Find("auth-type")->Text(), "tls,key");
  EXPECT_TRUE(FieldsFromOutgoingContext(Context()).empty());
}

TEST_F(RpclogTest, StreamOpeningThatFailsLogsCanceledOrFailed) {
  // Needed only because the interceptor takes a connection; the failing streamer never uses it.
  auto conn = DialWith({});
  ASSERT_TRUE(conn);
  struct Row {
    const char* name;
    Error err;
    std::string message;
    bool has_error;
  };
  // Cancellation comes in two forms, a gRPC status with the canceled code and the context's own
  // error. Both must be logged as canceled, without an error field; other errors are logged as
  // failed, with one.
  const Row rows[] = {
      {"canceled status",
       Error::FromStatus(GrpcCode::kCanceled, "context canceled"),
       "rpc-client: stream canceled",
       false},
      {"context error itself", ErrCanceled(), "rpc-client: stream canceled", false},
      {"other status",
       Error::FromStatus(GrpcCode::kUnavailable, "unavailable"),
       "rpc-client: stream failed",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LogRecorder rec;
    Streamer failing = [&row](const Context&,
                              const StreamDesc&,
                              Conn&,
                              std::string_view,
                              const CallOptions&) -> Result<ClientStreamPtr> { return row.err; };
    auto got = StreamClientInterceptor(rec.Logger())(
        Context(), StreamDesc{"S", true, false}, *conn, "/test.Service/Watch", failing, {});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), row.err);
    // The starting line is written before the streamer runs, so a failed opening leaves exactly
    // two lines.
    EXPECT_EQ(rec.Messages(), (Names{"rpc-client: stream starting", row.message}));
    auto last = rec.Entries().back();
    EXPECT_EQ(last.fields.Find("error") != nullptr, row.has_error);
    // The closing line has the method because both lines go through one logger that already holds
    // the call's fields.
    EXPECT_EQ(LogRecorder::Field(last, "method"), "/test.Service/Watch");
  }
}

TEST_F(RpclogTest, StreamEndIsLoggedByItsWatcher) {
  Reply r;
  r.messages = {{1}, {2}};
  server_->Script("/test.Service/Watch", r);
  LogRecorder rec;
  auto conn = DialWith({WithChainStreamInterceptor({StreamClientInterceptor(rec.Logger())})});
  ASSERT_TRUE(conn);
  auto stream =
      conn->NewStream(ClientContext(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());
  RawMessage m;
  // Receiving until an error, which the end of the stream also is, finishes the stream and so lets
  // its context end. The watcher waits for that context and would otherwise log nothing.
  while (!(*stream)->RecvMsg(m)) {
  }
  // The watcher runs on its own thread: wait for its line.
  for (int i = 0; i < 1000 && rec.WithMessage("rpc-client: stream done").empty(); ++i) {
    // At most 1000 waits of 5 ms, about 5 seconds, before the comparison below fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(rec.Messages(), (Names{"rpc-client: stream starting", "rpc-client: stream done"}));
  auto done = rec.WithMessage("rpc-client: stream done");
  ASSERT_EQ(done.size(), 1u);
  // A stream that ran to its end still logs this error, because its context is canceled once the
  // stream is finished.
  EXPECT_EQ(LogRecorder::Field(done[0], "error"), "context canceled");
  EXPECT_EQ(done[0].fields.Find("duration"), nullptr);
  EXPECT_EQ(LogRecorder::Field(done[0], "auth-type"), "key");
  ExpectNoAccessKey(rec);
}

}  // namespace
}  // namespace trevalon::rpc::rpclog
