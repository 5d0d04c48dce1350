/*
 * Exercises target splitting, dialing, unary calls, interceptors, metadata and server streams
 * against a scripted test server. A typical fixture case scripts the reply of a method, dials,
 * makes calls, and then compares both what the caller got and what the server recorded. An Error
 * is true when it holds a failure, so ASSERT_FALSE around a call means that the call succeeded.
 * The cases without the fixture check split and dial errors with tables, and make blocking dials
 * fail by way of a freed port, a silent listener or an untrusted certificate.
 */
#include "shared-utils/grpc/conn.h"

#include <arpa/inet.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"

namespace trevalon::rpc {
namespace {

using trevalon::testkit::grpcserver::Bytes;
using trevalon::testkit::grpcserver::GrpcServer;
using trevalon::testkit::grpcserver::RawMessage;
using trevalon::testkit::grpcserver::Reply;

// The result has no terminating zero: B("pong") is exactly four bytes, which is what the server
// must send or have received.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// gtest builds a new fixture object for each test, so scripts and recorded calls do not leak from
// one case into the next, and counts such as calls.size() start from zero.
class ConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = GrpcServer::StartPlain();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a null
    // server_.
    ASSERT_TRUE(server.ok()) << server.error().Text();
    server_ = std::move(server).value();
  }

  // Blocks until the channel is ready, so a test's calls do not race the connection attempt.
  // ASSERT cannot be used in a function that returns a value, so a failed dial is recorded with
  // EXPECT and returned as nullptr; callers must check the result before using it.
  ConnPtr DialPlain(DialOptions extra = {}) {
    DialOptions opts{WithInsecure(), WithBlock()};
    // Options are applied in order, so the extra ones come last and can override the two defaults.
    opts.insert(opts.end(), extra.begin(), extra.end());
    auto conn = Dial(server_->Address(), opts);
    EXPECT_TRUE(conn.ok()) << conn.error().Text();
    return conn.ok() ? *conn : nullptr;
  }

  std::unique_ptr<GrpcServer> server_;
};

TEST_F(ConnTest, UnaryCallSendsTheRequestBytesAndDecodesTheReply) {
  server_->Script("/test.Service/Echo", Reply::Message(B("pong")));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req("ping");
  RawMessage reply("stale");  // replies are reset before decoding
  ASSERT_FALSE(conn->Invoke(Context(), "/test.Service/Echo", req, reply));
  EXPECT_EQ(reply.Text(), "pong");
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "/test.Service/Echo");
  EXPECT_EQ(calls[0].requests, std::vector<Bytes>{B("ping")});
  EXPECT_FALSE(calls[0].secure);
  EXPECT_EQ(conn->Target(), server_->Address());
  EXPECT_FALSE(conn->Secure());
}

TEST_F(ConnTest, EmptyRequestAndEmptyReplyWork) {
  server_->Script("/test.Service/Empty", Reply::Message({}));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req;
  // Filled beforehand, so that an empty reply proves the old content was dropped and not merely
  // left untouched.
  RawMessage reply("x");
  ASSERT_FALSE(conn->Invoke(Context(), "/test.Service/Empty", req, reply));
  EXPECT_TRUE(reply.data.empty());
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // One request of zero bytes, not an empty list: a message without content must still be sent as
  // a message.
  EXPECT_EQ(calls[0].requests, std::vector<Bytes>{Bytes{}});
}

TEST_F(ConnTest, FailedCallReturnsTheServersStatus) {
  server_->Script("/handler.ApplicationManager/GetDevice",
                  Reply::Status(GrpcCode::kNotFound, "device not found"));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req("r"), reply;
  Error err = conn->Invoke(Context(), "/handler.ApplicationManager/GetDevice", req, reply);
  EXPECT_EQ(err.Text(), "rpc error: code = NotFound desc = device not found");
  // Checked fatally because the next two lines dereference the status. The same failure is
  // verified in both forms, as rendered text and as separate code and message.
  ASSERT_TRUE(err.Status().has_value());
  EXPECT_EQ(err.Status()->code, GrpcCode::kNotFound);
  EXPECT_EQ(err.Status()->message, "device not found");
}

TEST_F(ConnTest, ReplyThatDoesNotDecodeKeepsTheDecodingText) {
  server_->Script("/test.Service/Echo", Reply::Message(B("x")));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req;
  RawMessage reply;
  // Makes decoding fail on the client although the server answered normally, so the Internal
  // status expected below comes from this side of the call and wraps this text.
  reply.fail_with = "proto: Device: illegal tag 0 (wire type 0)";
  Error err = conn->Invoke(Context(), "/test.Service/Echo", req, reply);
  EXPECT_EQ(err.Text(),
            "rpc error: code = Internal desc = grpc: failed to unmarshal the received message: "
            "proto: Device: illegal tag 0 (wire type 0)");
}

TEST_F(ConnTest, MetadataArrivesWithTheValuesOfEachKeyInOrder) {
  server_->Script("/test.Service/Echo", Reply::Message({}));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  // The repeated key must arrive as two values in the order given, "new" before "old", and the
  // empty value must arrive as one empty string instead of being dropped.
  Metadata md{{"key", "new"}, {"key", "old"}, {"service-name", "svc"}, {"net-address", ""}};
  RawMessage req, reply;
  ASSERT_FALSE(conn->Invoke(Context().WithOutgoingMetadata(md), "/test.Service/Echo", req, reply));
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Values("key"), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(calls[0].Values("service-name"), std::vector<std::string>{"svc"});
  EXPECT_EQ(calls[0].Values("net-address"), std::vector<std::string>{""});
}

TEST_F(ConnTest, InvalidMetadataFailsTheCallBeforeItLeaves) {
  server_->Script("/test.Service/Echo", Reply::Message({}));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  // A newline is not printable ASCII, which gRPC requires of metadata values under keys that do
  // not end in "-bin". The empty call list at the end shows that the client made this check before
  // sending anything.
  Metadata md{{"key", "line\nbreak"}};
  RawMessage req, reply;
  Error err = conn->Invoke(Context().WithOutgoingMetadata(md), "/test.Service/Echo", req, reply);
  EXPECT_EQ(err.Text(),
            "rpc error: code = Internal desc = header key \"key\" contains value with "
            "non-printable ASCII characters");
  EXPECT_TRUE(server_->Calls().empty());
}

TEST_F(ConnTest, RequestThatDoesNotEncodeFailsTheCall) {
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  // No reply is scripted for this method: the error arises while encoding the request, so the
  // server's answer plays no part.
  req.fail_with = "bad request";
  Error err = conn->Invoke(Context(), "/test.Service/Echo", req, reply);
  EXPECT_EQ(err.Text(),
            "rpc error: code = Internal desc = grpc: error while marshaling: bad request");
}

TEST_F(ConnTest, InterceptorsRunOutermostFirstAroundTheCall) {
  server_->Script("/test.Service/Echo", Reply::Message(B("r")));
  std::vector<std::string> seen;
  // Builds an interceptor that logs its name on the way in and on the way out. The name is copied
  // because the argument may be gone when the interceptor runs; the log is captured by reference,
  // so it must outlive the calls.
  auto mark = [&seen](const std::string& name) -> UnaryInterceptor {
    return [&seen, name](const Context& ctx,
                         std::string_view method,
                         ConstMessageRef req,
                         MessageRef reply,
                         Conn& cc,
                         const UnaryInvoker& next,
                         const CallOptions& opts) {
      seen.push_back(name + " before " + std::string(method));
      // Returns only once the inner interceptors and the call itself are done, which is why the
      // "after" entries appear in the reverse order of the "before" entries.
      Error err = next(ctx, method, req, reply, cc, opts);
      seen.push_back(name + " after");
      return err;
    };
  };
  // Two separate options instead of one list, to show that a later option appends to the chain and
  // does not replace what an earlier one added.
  auto conn = DialPlain(
      {WithChainUnaryInterceptor({mark("outer")}), WithChainUnaryInterceptor({mark("inner")})});
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  ASSERT_FALSE(conn->Invoke(Context(), "/test.Service/Echo", req, reply));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"outer before /test.Service/Echo",
                                      "inner before /test.Service/Echo",
                                      "inner after",
                                      "outer after"}));
}

TEST_F(ConnTest, ContextEndsTheCall) {
  // Thirty seconds is far beyond the 50 ms timeout below, so the context is what ends each of the
  // two calls.
  server_->Script("/test.Service/Slow", Reply::Message({}, std::chrono::seconds(30)));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  {
    auto [ctx, cancel] = Context().WithTimeout(std::chrono::milliseconds(50));
    Error err = conn->Invoke(ctx, "/test.Service/Slow", req, reply);
    EXPECT_EQ(err.Text(), "rpc error: code = DeadlineExceeded desc = context deadline exceeded");
  }
  {
    auto [ctx, cancel] = Context().WithCancel();
    std::thread t([&, cancel = cancel] {
      // The timed-out call above counts as the first, so waiting for two means the cancel comes
      // when the second call has reached the server, not before it began.
      server_->WaitForCalls(2);
      cancel();
    });
    Error err = conn->Invoke(ctx, "/test.Service/Slow", req, reply);
    // Joined before the block ends, since destroying a joinable std::thread terminates the
    // process. No fatal assertion stands between the start and the join, so the join cannot be
    // skipped.
    t.join();
    EXPECT_EQ(err.Text(), "rpc error: code = Canceled desc = context canceled");
  }
}

TEST_F(ConnTest, EveryMethodReachesTheServerByItsNameHoweverManyAConnectionCalls) {
  // More methods than a connection keeps registered: the later ones are sent unregistered.
  constexpr int kMethods = 100;
  auto name = [](int i) { return "/test.Service/M" + std::to_string(i); };
  // Each method answers with its own number, so a call that reached the wrong method shows as a
  // wrong reply: M7 must answer "7".
  for (int i = 0; i < kMethods; ++i) {
    server_->Script(name(i), Reply::Message(B(std::to_string(i))));
  }
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  // The second round repeats the names, so that both methods the connection kept from the first
  // round and those beyond its limit are called again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kMethods; ++i) {
      SCOPED_TRACE(name(i));
      RawMessage req, reply;
      ASSERT_FALSE(conn->Invoke(Context(), name(i), req, reply));
      EXPECT_EQ(reply.Text(), std::to_string(i));
    }
  }
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 2u * kMethods);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Calls run one after another, so the record is in call order across both rounds: entry 142 is
    // from the second round and must be M42, as 142 % 100 = 42.
    EXPECT_EQ(calls[i].method, name(static_cast<int>(i % kMethods)));
  }
}

TEST_F(ConnTest, ClosedConnectionFailsCalls) {
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  // Close drops the channel but not the Conn object, which this test still owns, so later calls
  // can return an error instead of touching freed memory.
  ASSERT_FALSE(conn->Close());
  RawMessage req, reply;
  Error err = conn->Invoke(Context(), "/test.Service/Echo", req, reply);
  EXPECT_EQ(err.Text(), "rpc error: code = Canceled desc = grpc: the client connection is closing");
  EXPECT_TRUE(conn->Close());
  EXPECT_TRUE(conn->Closed());
}

TEST_F(ConnTest, HeaderAndTrailerOptionsAndCallOptionsReachTheCall) {
  server_->Script("/test.Service/Echo", Reply::Message({}));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  RawMessage req, reply;
  // Filled beforehand to notice a Header option that never ran: the call has to replace the old
  // entries, not add to them.
  Metadata header{{"stale", "x"}};
  ASSERT_FALSE(conn->Invoke(
      Context(), "/test.Service/Echo", req, reply, {WaitForReady(true), Header(&header)}));
  EXPECT_FALSE(header.Has("stale"));
}

TEST_F(ConnTest, ServerStreamDeliversEachMessageThenEOF) {
  Reply r;
  r.messages = {B("one"), B("two"), B("three")};
  server_->Script("/test.Service/Watch", r);
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  // The server may send many messages while the client sends one, hence the single SendMsg
  // followed by CloseSend.
  StreamDesc desc{"Watch", true, false};
  auto stream = conn->NewStream(Context(), desc, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok()) << stream.error().Text();
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());
  std::vector<std::string> got;
  for (;;) {
    RawMessage m;
    Error err = (*stream)->RecvMsg(m);
    // RecvMsg reports the end through its error, so the message is kept only when there was none.
    // An error other than the end of the stream fails the expectation but still leaves the loop.
    if (err) {
      EXPECT_EQ(err, ErrEOF());
      break;
    }
    got.push_back(m.Text());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
  // Even a stream that ended normally finishes its context, with ErrCanceled, so whoever waits on
  // that context is released.
  EXPECT_EQ((*stream)->StreamContext().Wait(), ErrCanceled());
  EXPECT_EQ(server_->Calls().at(0).requests, std::vector<Bytes>{B("req")});
  // The sending side is closed: a further send fails instead of being lost.
  EXPECT_TRUE((*stream)->SendMsg(RawMessage("late")));
}

TEST_F(ConnTest, ServerStreamKeepsAMessageThatArrivedBeforeItWasAskedFor) {
  Reply r;
  r.messages = {B("one"), B("two")};
  server_->Script("/test.Service/Watch", r);
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  auto stream = conn->NewStream(Context(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("req")));
  ASSERT_FALSE((*stream)->CloseSend());
  // Let the read that the stream starts at once complete before anyone asks for a message.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Joining the texts checks loss, order and repetition at once: if the message that arrived early
  // were lost, the result would be "two".
  std::string got;
  RawMessage m;
  Error err;
  while (!(err = (*stream)->RecvMsg(m))) got += m.Text();
  EXPECT_EQ(err, ErrEOF());
  EXPECT_EQ(got, "onetwo");
}

TEST_F(ConnTest, FailedStreamReturnsItsStatusFromReceive) {
  server_->Script("/test.Service/Watch", Reply::Status(GrpcCode::kUnavailable, "try again"));
  auto conn = DialPlain();
  ASSERT_TRUE(conn);
  auto stream = conn->NewStream(Context(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  // Opening succeeds although the server fails the call, because the status is reported by the
  // receive. The results of the send and the close are ignored, since the failure may already have
  // reached the client by then.
  ASSERT_TRUE(stream.ok());
  (void)(*stream)->SendMsg(RawMessage("req"));
  (void)(*stream)->CloseSend();
  RawMessage m;
  Error err = (*stream)->RecvMsg(m);
  EXPECT_EQ(err.Text(), "rpc error: code = Unavailable desc = try again");
  ASSERT_TRUE(err.Status().has_value());
  EXPECT_EQ(err.Status()->code, GrpcCode::kUnavailable);
}

TEST(HostPort, SplitsTheTextOrKeepsWhyItDoesNot) {
  struct Row {
    const char* text;
    const char* host;
    const char* port;
    const char* error;  // "": the text splits
  };
  // Rows with an error expect an empty host and port: a failed split hands out no partial result.
  // In "[::1]x:1" the bracket is closed but no colon follows it directly, so the port counts as
  // missing despite the later ":1".
  const Row rows[] = {
      {"a:1904", "a", "1904", ""},
      {"[::1]:1904", "::1", "1904", ""},
      {"[a]:http", "a", "http", ""},  // host and port are the dial's to check
      {":1", "", "1", ""},
      {"a", "", "", "address a: missing port in address"},
      {"[::1", "", "", "address [::1: missing ']' in address"},
      {"[::1]", "", "", "address [::1]: missing port in address"},
      {"[::1]x:1", "", "", "address [::1]x:1: missing port in address"},
      {"[a]::1", "", "", "address [a]::1: too many colons in address"},
      {"a:b:1", "", "", "address a:b:1: too many colons in address"},
      {"[a[b]:1", "", "", "address [a[b]:1: unexpected '[' in address"},
      {"a[:1", "", "", "address a[:1: unexpected '[' in address"},
      {"a:1]", "", "", "address a:1]: unexpected ']' in address"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const HostPort target(row.text);
    EXPECT_EQ(target.Text(), row.text);
    EXPECT_EQ(target.Host(), row.host);
    EXPECT_EQ(target.Port(), row.port);
    // An Error that holds no failure has an empty text, so the same comparison serves the rows
    // that split.
    EXPECT_EQ(target.Err().Text(), row.error);
    if (target.Err()) {
      // A dial of the target fails with the very error that the split made.
      auto conn = Dial(Context::Background(), target, {WithInsecure()});
      ASSERT_FALSE(conn.ok());
      EXPECT_EQ(conn.error(), target.Err());
    }
  }
}

TEST(Dial, ChecksTheTargetAndTheTransportSecurity) {
  struct Row {
    const char* name;
    std::string target;
    DialOptions opts;
    std::string error;
  };
  // The first two targets fail in the split; "unix:/tmp/x:1" has two colons outside brackets, so
  // it never selects another resolver. The next four split well and are refused by the dial's own
  // checks: 70000, for instance, is a number but above the highest port, 65535. The last target is
  // valid and lacks only a choice of security.
  const Row rows[] = {
      {"no port", "localhost", {WithInsecure()}, "address localhost: missing port in address"},
      {"resolver scheme",
       "unix:/tmp/x:1",
       {WithInsecure()},
       "address unix:/tmp/x:1: too many colons in address"},
      {"path in host", "a/b:1", {WithInsecure()}, "address a/b:1: invalid host"},
      {"empty host", ":1904", {WithInsecure()}, "address :1904: missing host"},
      {"bad port", "a:http", {WithInsecure()}, "address a:http: invalid port"},
      {"port too big", "a:70000", {WithInsecure()}, "address a:70000: invalid port"},
      {"no security",
       "a:1",
       {},
       "grpc: no transport security set (use grpc.WithInsecure() explicitly or set credentials)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto conn = Dial(row.target, row.opts);
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error().Text(), row.error);
  }
  // Without WithBlock the dial does not wait for a connection, so this succeeds with no listener
  // on the port; only the bracketed form is under test.
  auto v6 = Dial("[::1]:1904", {WithInsecure()});
  EXPECT_TRUE(v6.ok()) << v6.error().Text();
}

// A loopback port where nothing listens: a port that was free a moment ago.
int FreePort() {
  auto s = GrpcServer::StartPlain();
  // The port is read before the server is destroyed on return, which frees it. Port 1 is returned
  // when no server could start.
  return s.ok() ? (*s)->Port() : 1;
}

// A loopback socket that takes connections into its backlog and never answers them: a TLS
// handshake with it neither completes nor fails.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the kernel choose a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: getsockname can tell the chosen port only after bind, and it overwrites
    // addr with it. The first step that fails stops the chain and leaves port_ at 0, which users
    // of the class must check.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)) {
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() {
    // The descriptor is closed also when a step after socket() failed, since fd_ is then already
    // set.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would own the same descriptor and close it a second time.
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }

 private:
  // Means no socket; 0 would not do, as it is a valid descriptor.
  int fd_ = -1;
  int port_ = 0;
};

TEST(Dial, BlockingDialEndsAtTheFirstRefusedConnectionNamingTheAddress) {
  const std::string target = "127.0.0.1:" + std::to_string(FreePort());
  // The limit is far away: only the refused connection can end the dial.
  auto conn = Dial(target, {WithInsecure(), WithBlock(), WithBlockTimeout(std::chrono::hours(1))});
  ASSERT_FALSE(conn.ok());
  const std::string& text = conn.error().Text();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The reason after it comes from the library, so the next line merely looks for the system's
  // wording within it.
  EXPECT_EQ(text.rfind("could not connect to " + target + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("Connection refused"), std::string::npos) << text;
}

TEST(Dial, BlockingDialFailsWhenItsLimitPasses) {
  SilentListener silent;
  ASSERT_NE(silent.Port(), 0);
  // The kernel completes the TCP connection from the backlog, so nothing is refused, and the TLS
  // handshake then waits for an answer that never comes. That leaves the 100 ms limit to end the
  // dial.
  auto conn = Dial("127.0.0.1:" + std::to_string(silent.Port()),
                   {WithTransportCredentials(::grpc::SslCredentials({})),
                    WithBlock(),
                    WithBlockTimeout(std::chrono::milliseconds(100))});
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error(), ErrDeadlineExceeded());
  auto [ctx, cancel] = Context().WithCancel();
  // Cancelled before the dial starts: the context's error must be the one reported, even though
  // the port would refuse the connection as well.
  cancel();
  auto cancelled =
      Dial(ctx, "127.0.0.1:" + std::to_string(FreePort()), {WithInsecure(), WithBlock()});
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), ErrCanceled());
}

TEST(Dial, SecureDialReachesATLSServer) {
  auto certs = trevalon::testkit::grpcserver::MakeTestCertificates();
  ASSERT_TRUE(certs.ok()) << certs.error().Text();
  auto server = GrpcServer::StartTLS(*certs);
  ASSERT_TRUE(server.ok()) << server.error().Text();
  (*server)->Script("/test.Service/Echo", Reply::Message(B("secret")));
  ::grpc::SslCredentialsOptions ssl;
  // The client has to be given the test CA as a root, or it would reject the server's certificate,
  // as the last part of this test shows.
  ssl.pem_root_certs = certs->ca_pem;
  auto conn = Dial((*server)->Address(),
                   {WithTransportCredentials(::grpc::SslCredentials(ssl)), WithBlock()});
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_TRUE((*conn)->Secure());
  RawMessage req("q"), reply;
  ASSERT_FALSE((*conn)->Invoke(Context(), "/test.Service/Echo", req, reply));
  EXPECT_EQ(reply.Text(), "secret");
  // The server's own record confirms the encryption, independently of what the client connection
  // says about itself.
  EXPECT_TRUE((*server)->Calls().at(0).secure);

  // A client that does not trust the test CA never gets a connection: the failed handshake ends
  // the dial, long before its limit.
  auto untrusted = Dial((*server)->Address(),
                        {WithTransportCredentials(::grpc::SslCredentials({})),
                         WithBlock(),
                         WithBlockTimeout(std::chrono::hours(1))});
  // The server is still running and has just answered a trusted client, so the failure comes from
  // the certificate check and not from a refused connection.
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(
      untrusted.error().Text().rfind("could not connect to " + (*server)->Address() + ": ", 0), 0u)
      << untrusted.error().Text();
}

}  // namespace
}  // namespace trevalon::rpc
