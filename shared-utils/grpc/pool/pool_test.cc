/*
 * Runs pools against test servers and checks how many dials they make and which connections end up
 * closed. Wrapped dialers count dials, or stop one at a gate so that a Close can be placed after
 * the worker has started and before the connection exists. Connections are compared by pointer to
 * tell a shared one from a fresh one. Tests that use the process-wide pool, roots or counters put
 * the state back or compare with an earlier reading.
 */
#include "shared-utils/grpc/pool/pool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "shared-utils/grpc/callmetrics/callmetrics.h"
#include "shared-utils/roots/roots.h"
#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"
#include "utils/errors/errors.h"

namespace trevalon::rpc::pool {
namespace {

using testkit::grpcserver::GrpcServer;

std::unique_ptr<GrpcServer> Plain() {
  auto server = GrpcServer::StartPlain();
  // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions that return
  // void.
  EXPECT_TRUE(server.ok()) << server.error().Text();
  return std::move(server).value();
}

// Counts the dials that a pool makes and hands them to grpc's Dial.
struct CountingDialer {
  // Shared, because the pool copies its dialer into each job and all the copies must add to one
  // count; atomic, because dials run on worker threads.
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);

  Pool::Dialer Get() const {
    return [count = count](const context::Context& ctx,
                           const rpc::HostPort& target,
                           const rpc::DialOptions& opts) {
      ++*count;
      return rpc::Dial(ctx, target, opts);
    };
  }
  int Count() const { return count->load(); }
};

// A dialer that stops before dialling until released, and keeps what the dial returned.
struct GatedDialer {
  // Guards the fields below, which the worker and the test thread both use.
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
  rpc::ConnPtr conn;

  Pool::Dialer Get() {
    // Captures `this`, so the gate must outlive the pool. Tests declare it first, and the pool's
    // destructor waits for its workers.
    return [this](const context::Context& ctx,
                  const rpc::HostPort& target,
                  const rpc::DialOptions& opts) -> Result<rpc::ConnPtr> {
      {
        std::unique_lock lock(mu);
        entered = true;
        cv.notify_all();
        // The wait tests a flag, so a Release that came before the dial lets it straight through.
        // The lock ends with this block and is not held while dialling.
        cv.wait(lock, [&] { return released; });
      }
      auto result = rpc::Dial(ctx, target, opts);
      std::lock_guard lock(mu);
      // This extra reference lets a test inspect a connection that the pool has closed and never
      // handed to a caller.
      if (result.ok()) conn = *result;
      return result;
    };
  }
  void WaitEntered() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
};

// A TCP listener that never answers: a gRPC dial to it stays unfinished until cancelled.
class SilentListener {
 public:
  // Port 0 from the zeroed address lets the kernel choose a free port, which getsockname reads
  // back. Nothing calls accept: the kernel completes TCP connects into the backlog, but no HTTP/2
  // reply ever follows.
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  ~SilentListener() { close(fd_); }
  const std::string& Address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
};

TEST(Pool, ConcurrentDialsOfOneTargetMakeOneDial) {
  auto server = Plain();
  CountingDialer dialer;
  Pool pool(context::Context::Background(), {rpc::WithBlock()}, dialer.Get());

  constexpr int kCallers = 8;
  std::vector<rpc::ConnPtr> conns(kCallers);
  std::vector<std::thread> callers;
  callers.reserve(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    // `i` is copied because the loop goes on changing it. Each thread writes only its own slot, so
    // the vector needs no lock, and the joins come before the first read.
    callers.emplace_back([&, i] {
      auto conn = pool.DialInsecure(server->Address());
      ASSERT_TRUE(conn.ok()) << conn.error().Text();
      conns[static_cast<std::size_t>(i)] = *conn;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(dialer.Count(), 1);
  for (const auto& conn : conns) EXPECT_EQ(conn, conns[0]);
  EXPECT_FALSE(conns[0]->Secure());
  EXPECT_FALSE(conns[0]->Closed());
}

TEST(Pool, FailedDialIsReturnedUntilTheTargetIsClosed) {
  CountingDialer dialer;
  Pool pool(context::Context::Background(), {rpc::WithBlock()}, dialer.Get());

  auto first = pool.DialInsecure("no-port");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().Text(), "address no-port: missing port in address");
  auto second = pool.DialInsecure("no-port");
  ASSERT_FALSE(second.ok());
  // The second call finds the finished entry and gets its stored error, which is why the count
  // stays at one.
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(dialer.Count(), 1);

  pool.Close({"no-port"});
  auto third = pool.DialInsecure("no-port");
  ASSERT_FALSE(third.ok());
  // The target is the same, so an unequal error shows that a new dial failed, not that the removed
  // entry answered again.
  EXPECT_FALSE(third.error() == first.error());
  EXPECT_EQ(dialer.Count(), 2);
}

TEST(Pool, ClosesOneTargetAllTargetsAndPassesOverUnknownOnes) {
  auto a = Plain();
  auto b = Plain();
  CountingDialer dialer;
  Pool pool(context::Context::Background(), {rpc::WithBlock()}, dialer.Get());
  auto conn_a = pool.DialInsecure(a->Address());
  auto conn_b = pool.DialInsecure(b->Address());
  ASSERT_TRUE(conn_a.ok() && conn_b.ok());

  pool.Close({"unknown.example:1"});
  EXPECT_FALSE((*conn_a)->Closed());
  EXPECT_FALSE((*conn_b)->Closed());

  pool.Close({a->Address()});
  EXPECT_TRUE((*conn_a)->Closed());
  EXPECT_FALSE((*conn_b)->Closed());
  auto again_a = pool.DialInsecure(a->Address());
  ASSERT_TRUE(again_a.ok());
  EXPECT_NE(*again_a, *conn_a);
  // Closing `a` left the entry of `b` alone, so this is a lookup and not a dial. The three dials
  // are a, b and a again.
  EXPECT_EQ(*pool.DialInsecure(b->Address()), *conn_b);
  EXPECT_EQ(dialer.Count(), 3);

  // An empty list means every target, here the second connection to `a` and the first to `b`.
  pool.Close();
  EXPECT_TRUE((*again_a)->Closed());
  EXPECT_TRUE((*conn_b)->Closed());
  auto fresh_b = pool.DialInsecure(b->Address());
  ASSERT_TRUE(fresh_b.ok());
  EXPECT_NE(*fresh_b, *conn_b);
  EXPECT_EQ(dialer.Count(), 4);
}

TEST(Pool, CloseConnClosesOnlyAConnectionThatThePoolHolds) {
  auto server = Plain();
  Pool pool(context::Context::Background(), {rpc::WithBlock()});
  auto held = pool.DialInsecure(server->Address());
  ASSERT_TRUE(held.ok());
  // Dialled past the pool to the same address, to show that CloseConn matches the connection
  // itself and not its target.
  auto foreign = rpc::Dial(server->Address(), {rpc::WithInsecure()});
  ASSERT_TRUE(foreign.ok());

  pool.CloseConn(*foreign);
  // Null has to return early: an entry whose dial is running or has failed also holds a null
  // connection and would match.
  pool.CloseConn(nullptr);
  EXPECT_FALSE((*held)->Closed());
  EXPECT_FALSE((*foreign)->Closed());

  pool.CloseConn(*held);
  EXPECT_TRUE((*held)->Closed());
  auto fresh = pool.DialInsecure(server->Address());
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(*fresh, *held);
}

TEST(Pool, CloseDuringADialEndsItWithTheCancellation) {
  SilentListener silent;
  GatedDialer gate;
  Pool gated(
      context::Context::Background(), {rpc::WithBlock(), rpc::WithBlockTimeout({})}, gate.Get());
  // The gate is opened in advance, so the worker only signals its arrival and goes on. Close may
  // then come before or during the real dial, and both must end in the cancellation.
  gate.Release();

  Result<rpc::ConnPtr> result = Error::New("not dialled");
  std::thread caller([&] { result = gated.DialInsecure(silent.Address()); });
  // The worker can arrive before its entry is in the map, but DialTarget holds the pool's lock
  // until it is, so the Close below cannot miss it.
  gate.WaitEntered();
  gated.Close({silent.Address()});
  // The caller's thread writes `result`, so it may be read only after the join.
  caller.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), context::ErrCanceled());
}

TEST(Pool, ADialThatCompletesAfterCloseClosesItsConnection) {
  auto server = Plain();
  GatedDialer gate;
  // Without blocking the dial completes even on a cancelled context.
  Pool pool(context::Context::Background(), {}, gate.Get());

  Result<rpc::ConnPtr> result = Error::New("not dialled");
  std::thread caller([&] { result = pool.DialInsecure(server->Address()); });
  gate.WaitEntered();
  pool.Close({server->Address()});
  // Released only after Close, so the entry is already marked closed and its context cancelled
  // when the dial succeeds. RunDial then closes the new connection and reports the cancellation.
  gate.Release();
  caller.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), context::ErrCanceled());
  std::lock_guard lock(gate.mu);
  ASSERT_NE(gate.conn, nullptr);
  // No waiting is needed: RunDial closes the late connection before it marks the entry done, and
  // the caller has already returned.
  EXPECT_TRUE(gate.conn->Closed());
}

TEST(Pool, SecureCallersNeverShareAPlainTextConnection) {
  auto server = Plain();
  CountingDialer dialer;
  // Without WithBlock the secure dial returns a connection before any handshake, so a plain-text
  // server is enough here.
  Pool pool(context::Context::Background(), {}, dialer.Get());
  auto plain = pool.DialInsecure(server->Address());
  ASSERT_TRUE(plain.ok());
  auto secure = pool.DialSecure(server->Address());
  ASSERT_TRUE(secure.ok());
  EXPECT_NE(*plain, *secure);
  EXPECT_FALSE((*plain)->Secure());
  EXPECT_TRUE((*secure)->Secure());
  EXPECT_EQ(*pool.DialSecure(server->Address()), *secure);
  EXPECT_EQ(*pool.DialInsecure(server->Address()), *plain);
  // One dial for the key (address, false) and one for (address, true); the two repeated calls
  // found those entries.
  EXPECT_EQ(dialer.Count(), 2);

  pool.Close({server->Address()});
  EXPECT_TRUE((*plain)->Closed());
  EXPECT_TRUE((*secure)->Closed());
}

TEST(DefaultDialOptions, ChainCountersConversionLoggingAndRestartsAndBlock) {
  Init();
  ASSERT_EQ(DefaultDialOptions().size(), 4u);
  rpc::DialSettings settings;
  // Applying the options to empty settings shows their combined effect without opening a
  // connection.
  for (const auto& option : DefaultDialOptions()) option(settings);
  EXPECT_EQ(settings.unary_interceptors.size(), 3u);
  EXPECT_EQ(settings.stream_interceptors.size(), 4u);
  EXPECT_TRUE(settings.block);
  ASSERT_EQ(settings.int_args.size(), 1u);
  EXPECT_EQ(settings.int_args[0].first, "grpc.keepalive_time_ms");
  EXPECT_EQ(settings.int_args[0].second, 10000);
  // The defaults choose no transport security; DialInsecure and DialSecure append that for each
  // target.
  EXPECT_EQ(settings.credentials, nullptr);
  EXPECT_FALSE(settings.insecure);
}

TEST(Global, CallsAreConvertedToErrorKindsAndCounted) {
  Init();
  auto server = Plain();
  server->Script("/test.Pool/Get",
                 testkit::grpcserver::Reply::Status(GrpcCode::kNotFound, "device not found"));
  auto conn = Global().DialInsecure(server->Address());
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_EQ(*Global().DialInsecure(server->Address()), *conn);

  const auto labels = rpc::callmetrics::LabelsOf("unary", "/test.Pool/Get");
  // The counters belong to the process and may already hold calls, so the test checks the increase
  // and not the total.
  const auto before = rpc::callmetrics::Global().HandledCount(labels, "Unknown");
  testkit::grpcserver::RawMessage req("x"), reply;
  Error err = (*conn)->Invoke(context::Context::Background(), "/test.Pool/Get", req, reply);
  EXPECT_EQ(errors::GetErrType(err), errors::kNotFound);
  EXPECT_EQ(err.Text(), "device not found");
  // The counters see the converted error, which no longer carries a gRPC status.
  EXPECT_EQ(rpc::callmetrics::Global().HandledCount(labels, "Unknown"), before + 1);
  // The global pool is never destroyed, so the test must close its own target before the server
  // goes away.
  Global().Close({server->Address()});
  EXPECT_TRUE((*conn)->Closed());
}

class PoolTls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init clears any roots that were set, so it has to run before a test calls SetRootCAs.
    Init();
    auto certs = testkit::grpcserver::MakeTestCertificates({"localhost"}, {"127.0.0.1"});
    ASSERT_TRUE(certs.ok()) << certs.error().Text();
    certs_ = *certs;
    auto server = GrpcServer::StartTLS(certs_);
    ASSERT_TRUE(server.ok()) << server.error().Text();
    server_ = std::move(server).value();
    ASSERT_TRUE(test_ca_.AppendCertsFromPEM(certs_.ca_pem));
  }
  // The roots are shared by the process. Restoring them here also covers a test that stopped at a
  // failed ASSERT, so the test CA does not leak into the next one.
  void TearDown() override { SetRootCAs(roots::MozillaRootCAs()); }

  testkit::grpcserver::TestCertificates certs_;
  std::unique_ptr<GrpcServer> server_;
  tlsconfig::CertPool test_ca_;
};

TEST_F(PoolTls, BuiltInRootsDoNotTrustTheTestCA) {
  EXPECT_EQ(RootCAs(), roots::MozillaRootCAs());
  EXPECT_FALSE(RootCAs().Empty());
  // The failed handshake ends the dial with an error that names the address.
  Pool pool(context::Context::Background(), {rpc::WithBlock()});
  auto conn = pool.DialSecure(server_->Address());
  ASSERT_FALSE(conn.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // reason after the colon is left open.
  EXPECT_EQ(conn.error().Text().rfind("could not connect to " + server_->Address() + ": ", 0), 0u)
      << conn.error().Text();
}

TEST_F(PoolTls, SecureDialSucceedsWithAPoolHoldingTheTestCA) {
  tlsconfig::Config config;
  config.root_cas = test_ca_;
  Pool pool(context::Context::Background(), {rpc::WithBlock()});
  // Credentials passed in keep DialSecure from reading RootCAs(), which do not hold the test CA
  // here.
  auto conn = pool.DialSecure(server_->Address(), tlsconfig::NewGrpcCredentials(config));
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_TRUE((*conn)->Secure());
}

TEST_F(PoolTls, SecureDialWithoutCredentialsChecksTheTargetHostAgainstRootCAs) {
  // DialSecure reads the roots when it is called, so they must be set before the dial. The host
  // name comes from the target, and the certificate was made for localhost and 127.0.0.1.
  SetRootCAs(test_ca_);
  Pool pool(context::Context::Background(), {rpc::WithBlock()});
  auto conn = pool.DialSecure(server_->Address());
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_TRUE((*conn)->Secure());
}

}  // namespace
}  // namespace trevalon::rpc::pool
