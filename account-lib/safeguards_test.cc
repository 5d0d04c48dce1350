// The account client against servers that misbehave: injected headers, answers that stall, come in
// parts, never end or are far too large, odd status lines, and a null list.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "account-lib/account.h"
#include "account-lib/util/http_error.h"
#include "testing/accountserver/account_server.h"

namespace trevalon::account {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testkit::accountserver::AccountServer;
using testkit::accountserver::Part;
using testkit::accountserver::RawServer;
using testkit::accountserver::Reply;

// Long enough to stand for "until released": a pause that the test ends itself.
constexpr milliseconds kHold = std::chrono::hours(1);

// Each test gets its own server and an account pointed at it, so replies set up with On and limits
// set on the account end with the test. A test first registers its replies, then calls the account
// and compares the error text word for word or by a part of it. Members are destroyed in reverse
// order, so the fixture lets go of account_ before server_.
class SafeguardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = AccountServer::Start({});
    // A fatal failure here keeps the test body from running, so the tests use server_ and account_
    // without checking them for null.
    ASSERT_TRUE(server.ok()) << server.error().Text();
    server_ = std::move(*server);
    account_ = Account::New(server_->Address());
    account_->WithLogger(log::Noop());
  }

  std::unique_ptr<AccountServer> server_;
  std::shared_ptr<Account> account_;
};

TEST_F(SafeguardsTest, RefusesInjectedHeadersBeforeSendingAnything) {
  struct Row {
    std::string name;
    std::string value;
    std::string error;
  };
  // The expected texts are raw strings, so the \r\n in the row for "X\r\nY" stands for backslash
  // letters: the client must print a bad name escaped, not with its line break. The NUL row passes
  // a length of 3 because a string built from the bare literal would end after "v" and hold
  // nothing bad.
  const Row rows[] = {
      {"X-A",
       "v\r\nAuthorization: Bearer injected",
       R"(header "X-A" not valid: its value holds CR, LF or NUL)"},
      {"X-A", "v\nX-B: w", R"(header "X-A" not valid: its value holds CR, LF or NUL)"},
      {"X-A", std::string("v\0w", 3), R"(header "X-A" not valid: its value holds CR, LF or NUL)"},
      {"Authorization:",
       "x",
       R"(header "Authorization:" not valid: its name is not an HTTP token)"},
      {"Authorization ",
       "x",
       R"(header "Authorization " not valid: its name is not an HTTP token)"},
      {" authorization",
       "x",
       R"(header " authorization" not valid: its name is not an HTTP token)"},
      {"X\r\nY", "x", R"(header "X\r\nY" not valid: its name is not an HTTP token)"},
      {"", "x", R"(header "" not valid: its name is not an HTTP token)"},
  };
  // Any request that got out would be answered with success, so a header that slipped through
  // shows up as a missing error as well as in the request record.
  server_->OnAny(Reply::JSON(R"({"id":"app1","name":"App"})"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    // A new account for each row: headers added with WithHeader stay on the account, and the bad
    // one of an earlier row would otherwise decide the result of the next.
    auto account = Account::New(server_->Address());
    account->WithLogger(log::Noop()).WithHeader("X-Fine", "yes").WithHeader(row.name, row.value);
    EXPECT_EQ(account->FindApplication("app1").error().Text(), row.error);
    EXPECT_EQ(account->DeleteApplication("app1").Text(), row.error);
    // A stream reports the bad header when it is opened, before any call to Next.
    auto stream = account->StreamApplications();
    EXPECT_EQ(stream.error().Text(), row.error);
  }
  // Eight rows with three calls each, and not one reached the server. This also makes the count of
  // exactly one request below meaningful.
  EXPECT_TRUE(server_->Requests().empty());

  // An entry named Authorization in any case is left out; the rest go.
  account_->WithHeader("aUtHoRiZaTiOn", "leak").WithHeader("X-Fine", "yes");
  ASSERT_TRUE(account_->FindApplication("app1").ok());
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_EQ(requests[0].Header("X-Fine"), "yes");
}

TEST_F(SafeguardsTest, AStreamHandsOutAnElementWhileTheServerHoldsBackTheRest) {
  server_->On("GET",
              "/api/v2/applications",
              Reply::InParts({{.pause = milliseconds(0), .data = R"([{"id":"a","name":"A"})"},
                              {.pause = kHold, .data = R"(,{"id":"b","name":"B"}])"}}));
  // The second part is held for an hour, so opening the stream and the first Next can succeed only
  // if the client decodes from the bytes that have come so far. A client that waited for the
  // closing bracket would run into a time limit instead.
  auto stream = account_->StreamApplications();
  ASSERT_TRUE(stream.ok()) << stream.error().Text();
  auto first = stream->Next();
  ASSERT_TRUE(first.ok()) << first.error().Text();
  EXPECT_EQ(first->ID, "a");
  // Only now does the server send the rest.
  server_->ReleasePauses();
  auto second = stream->Next();
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second->ID, "b");
  // The end of the array is reported as the error ErrEOF, while Close returns an empty error:
  // reading to the end is no failure.
  EXPECT_EQ(stream->Next().error(), ErrEOF());
  EXPECT_FALSE(stream->Close());
}

TEST_F(SafeguardsTest, ReadsAnswersSplitAnywhere) {
  // Cut inside a key, a string, an escape, a number, a literal and between tokens.
  const std::string app =
      R"({"id":"app1","name":"Caf\u00e9 \"One\"","euis":["01020304050607AB"],)"
      R"("created":"2018-06-20T11:34:21.5Z","collaborators":[{"username":"bob","rights":["s"]}],)"
      R"("extra":{"n":[1.5e3,true,null,false]}})";
  std::vector<Part> parts;
  for (std::size_t at = 0; at < app.size(); at += 7) {
    parts.push_back({.pause = milliseconds(1), .data = app.substr(at, 7)});
  }
  server_->On("GET", "/api/v2/applications/app1", Reply::InParts(parts));
  auto got = account_->FindApplication("app1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Name, "Caf\xC3\xA9 \"One\"");
  ASSERT_EQ(got->EUIs.size(), 1u);
  EXPECT_EQ(got->EUIs[0].String(), "01020304050607AB");
  ASSERT_EQ(got->Collaborators.size(), 1u);
  EXPECT_EQ(got->Collaborators[0].Username, "bob");
}

TEST_F(SafeguardsTest, AStreamOverNullEndsAtOnce) {
  server_->On("GET", "/api/v2/applications", Reply::JSON("null"));
  server_->On("GET", "/api/v2/gateways", Reply::JSON(" null "));
  auto apps = account_->StreamApplications();
  ASSERT_TRUE(apps.ok()) << apps.error().Text();
  EXPECT_EQ(apps->Next().error(), ErrEOF());
  // Asking again after the end gives ErrEOF again, so a caller may call Next once too often.
  EXPECT_EQ(apps->Next().error(), ErrEOF());
  EXPECT_FALSE(apps->Close());
  auto gateways = account_->StreamGateways();
  ASSERT_TRUE(gateways.ok()) << gateways.error().Text();
  EXPECT_EQ(gateways->Next().error(), ErrEOF());
  EXPECT_FALSE(gateways->Close());
  // As the list reads it.
  auto list = account_->ListApplications();
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
}

TEST_F(SafeguardsTest, AStreamGoesOnAfterAnElementThatDoesNotDecode) {
  // The second element fails at "euis", where an object stands in place of a text. The decoder
  // must still skip the rest of that element, nested values and "name" included, or the following
  // Next would start in the middle of it. The 7 fails because it is no object. Elements "a" and
  // "c" have no name and decode all the same.
  server_->On(
      "GET",
      "/api/v2/applications",
      Reply::JSON(
          R"([{"id":"a"},{"id":"b","euis":[{"deep":[1,{"x":2}]}],"name":"B"},7,{"id":"c"}])"));
  auto stream = account_->StreamApplications();
  ASSERT_TRUE(stream.ok());
  std::vector<std::string> got;
  // Four elements and the end need five calls; the bound of 10 keeps a stream that never reports
  // its end from hanging the test.
  for (int i = 0; i < 10; ++i) {
    auto next = stream->Next();
    if (next.error() == ErrEOF()) break;
    got.push_back(next.ok() ? next->ID : "error");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "error", "error", "c"}));
  // Elements that failed to decode do not make Close fail.
  EXPECT_FALSE(stream->Close());
}

// The process' peak resident memory in bytes.
std::int64_t PeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. The value is a peak over the life of the process and never
  // falls, so memory used by tests that ran earlier in the same process counts too.
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(SafeguardsTest, AnAnswerPastTheSizeLimitFailsWithinBoundedMemory) {
  constexpr std::size_t kHuge = 200u << 20;
  // 200 MB, nearly all of it a value that the client does not keep: the answer itself is never
  // held whole.
  server_->On("GET",
              "/api/v2/applications/app1",
              Reply::Huge(R"({"id":"app1","name":"A","notes":")", "x", R"("})", kHuge));
  // The default limit of 64 MiB is the 67108864 bytes named in the error below. It is checked
  // before WithMaxAnswerSize lowers it for the rest of the test.
  ASSERT_EQ(account_->limits().max_answer, std::int64_t{64} << 20);
  Error err = account_->FindApplication("app1").error();
  EXPECT_EQ(err.Text(),
            "the answer of account server 127.0.0.1:" + std::to_string(server_->Port()) +
                " was too large: more than 67108864 bytes");
  RecordProperty("peak_memory_bytes", std::to_string(PeakMemory()));
  // 100 MiB lies between the 64 MiB limit and the 200 MiB answer, so a client that buffered the
  // whole answer would exceed it.
  EXPECT_LT(PeakMemory(), std::int64_t{100} << 20);

  // Streams and failure bodies are bounded alike.
  account_->WithMaxAnswerSize(1000);
  server_->On("GET",
              "/api/v2/applications",
              Reply::Huge("[", R"({"id":"a","name":"A"},)", R"({"id":"z","name":"Z"}])", 5000));
  auto stream = account_->StreamApplications();
  Error last = stream.error();
  // An element with its comma takes 22 bytes, so about 45 fit into the 1000 bytes before the limit
  // strikes. The whole answer has fewer than 1000 elements, so without a limit the loop would stop
  // at ErrEOF and the check below would fail.
  for (int i = 0; i < 1000 && !last; ++i) last = stream->Next().error();
  EXPECT_THAT(last.Text(), HasSubstr("was too large: more than 1000 bytes"));
  // The reply is built in a lambda called on the spot because the status is set after Huge
  // returns. The size error must win over the 403, whose message could not be read whole.
  server_->On("GET", "/api/v2/gateways", [] {
    Reply reply = Reply::Huge(R"({"error":")", "e", R"("})", 5000);
    reply.status = 403;
    return reply;
  }());
  EXPECT_THAT(account_->ListGateways().error().Text(),
              HasSubstr("was too large: more than 1000 bytes"));
}

TEST_F(SafeguardsTest, AServersTextIsCutInErrors) {
  constexpr std::size_t kBig = 60u << 20;  // an error text of 60 MiB, under the answer limit
  // {"error":"eee...e"}: the message is all but the 12 bytes around it.
  server_->On("GET", "/api/v2/applications/app1", [] {
    Reply reply = Reply::Huge(R"({"error":")", "e", R"("})", kBig);
    reply.status = 500;
    return reply;
  }());
  Error err = account_->FindApplication("app1").error();
  // The first 1024 bytes are kept and the full length is told: 62914560 - 12 gives "(62914548
  // bytes in all)".
  EXPECT_EQ(err.Text(),
            std::string(1024, 'e') + "... (" + std::to_string(kBig - 12) + " bytes in all)");
  // Cutting the text must not cost the caller the status code.
  auto http = util::AsHTTPError(err);
  ASSERT_TRUE(http.has_value());
  EXPECT_EQ(http->Code, 500);

  // A value that does not decode is named cut, and a short message is left whole.
  server_->On("POST",
              "/api/v2/applications/app1/euis",
              Reply::JSON(R"({"eui":")" + std::string(5000, 'z') + R"("})"));
  const std::string text = account_->GenerateEUI("app1").error().Text();
  EXPECT_THAT(text, HasSubstr("zzzz"));
  // 1100 leaves 76 bytes beyond a cut at 1024 for the words around the value and the length at the
  // end.
  EXPECT_LE(text.size(), 1100u);
  EXPECT_THAT(text, ::testing::EndsWith(" bytes in all)"));
  server_->On("GET", "/api/v2/gateways", Reply::JSON(R"({"code":500,"error":"broken"})", 500));
  EXPECT_EQ(account_->ListGateways().error().Text(), "broken");
}

TEST_F(SafeguardsTest, ASilentServerIsLeftAtTheStallLimit) {
  auto silent = RawServer::Start("");
  ASSERT_TRUE(silent.ok()) << silent.error().Text();
  auto account = Account::New((*silent)->Address());
  account->WithLogger(log::Noop()).WithStallTimeout(std::chrono::seconds(1));
  // Errors name the server by host and port, so the scheme is taken off the address.
  const std::string server = (*silent)->Address().substr(std::string("http://").size());
  EXPECT_THAT(account->FindApplication("app1").error().Text(),
              HasSubstr("account server " + server + " timed out: no byte of the answer for 1s"));
  // A request that timed out is not sent a second time.
  EXPECT_EQ((*silent)->Requests(), 1);

  // A body that stops halfway stalls the same way.
  account_->WithStallTimeout(std::chrono::seconds(1));
  server_->On("GET",
              "/api/v2/applications",
              Reply::InParts({{.pause = milliseconds(0), .data = R"([{"id":"a","name":"A"})"},
                              {.pause = kHold, .data = "]"}}));
  auto stream = account_->StreamApplications();
  ASSERT_TRUE(stream.ok()) << stream.error().Text();
  // The element that arrived before the stall is still handed out; the time limit shows on the
  // next call, which waits for the held part.
  ASSERT_TRUE(stream->Next().ok());
  EXPECT_THAT(stream->Next().error().Text(), HasSubstr("timed out: no byte of the answer for 1s"));
  EXPECT_FALSE(stream->Close());
}

TEST_F(SafeguardsTest, AnAnswerThatTricklesInIsLeftAtTheRequestLimit) {
  // One blank every half second: never long enough apart for the stall limit, and never whole.
  const auto trickle = [](std::string head) {
    std::vector<Part> parts{{.pause = milliseconds(0), .data = std::move(head)}};
    // Forty blanks at 500 ms make 20 seconds. With the limits set below, each gap is far under the
    // 10 second stall limit and the whole far over the 2 second request limit, so only the request
    // limit can end these answers.
    for (int i = 0; i < 40; ++i) parts.push_back({.pause = milliseconds(500), .data = " "});
    parts.push_back({.pause = milliseconds(0), .data = "]"});
    return Reply::InParts(std::move(parts));
  };
  server_->On("GET", "/api/v2/applications/app1", trickle(R"({"id":"app1","name":"A")"));
  server_->On("GET", "/api/v2/applications", trickle(R"([{"id":"a","name":"A"})"));
  server_->On("GET", "/api/v2/gateways", trickle(R"([{"id":"g","frequency_plan":"EU_863_870"})"));
  ASSERT_EQ(account_->limits().request, std::chrono::minutes(10));
  account_->WithStallTimeout(std::chrono::seconds(10)).WithRequestTimeout(std::chrono::seconds(2));
  const std::string error = "account server 127.0.0.1:" + std::to_string(server_->Port()) +
                            " timed out: no whole answer within 2s";

  EXPECT_EQ(account_->FindApplication("app1").error().Text(), error);

  // A stream is one request: its elements share the limit.
  auto apps = account_->StreamApplications();
  ASSERT_TRUE(apps.ok()) << apps.error().Text();
  // The first element is there at once, but the clock started with the request: the second Next
  // gets what is left of the 2 seconds, not a new 2 seconds.
  ASSERT_TRUE(apps->Next().ok());
  EXPECT_EQ(apps->Next().error().Text(), error);
  EXPECT_FALSE(apps->Close());
  auto gateways = account_->StreamGateways();
  ASSERT_TRUE(gateways.ok()) << gateways.error().Text();
  ASSERT_TRUE(gateways->Next().ok());
  EXPECT_EQ(gateways->Next().error().Text(), error);
  EXPECT_FALSE(gateways->Close());

  // So is a chain of redirects, followed ones and repeated 307s alike: each hop is well within the
  // limit, the whole chain is not.
  const std::string hops[] = {"/api/v2/applications/app2", "/1", "/2", "/3", "/4", "/5"};
  // Five redirects of 600 ms add up to 3 seconds, 302 at even and 307 at odd positions. Three hops
  // take 1.8 seconds and the fourth would end at 2.4, so the limit falls within the chain. A limit
  // counted anew for each hop would let the call reach app2.
  for (std::size_t i = 0; i + 1 < std::size(hops); ++i) {
    Reply hop = Reply::Redirect(i % 2 == 0 ? 302 : 307, hops[i + 1]);
    hop.delay = milliseconds(600);
    server_->On("GET", hops[i], hop);
  }
  server_->On("GET", hops[std::size(hops) - 1], Reply::JSON(R"({"id":"app2","name":"B"})"));
  EXPECT_THAT(account_->FindApplication("app2").error().Text(), HasSubstr(error));
}

TEST(AccountConnectTimeout, EndsAConnectionThatIsNeverAccepted) {
  // A listener that never accepts, its queue filled: the next connection's handshake gets no
  // answer.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // The port is still zero, so the system picks a free one; getsockname then writes it into addr,
  // which the connects and the account's address below depend on.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang the test
    // itself. The results are ignored: a connect still in progress is expected here. The sockets
    // stay open until the client has given up, so that they keep the queue full.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    static_cast<void>(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    fillers.push_back(fd);
  }
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto account = Account::New("http://" + server);
  account->WithLogger(log::Noop()).WithConnectTimeout(std::chrono::seconds(1));
  EXPECT_THAT(account->FindApplication("app1").error().Text(),
              HasSubstr("account server " + server + " timed out: no connection within 1s"));
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST_F(SafeguardsTest, JudgesRawStatusLines) {
  struct Row {
    const char* answer;
    std::int64_t code;
    const char* text;
  };
  // The error text comes from the body's "error" when there is one, as with "expired", and
  // otherwise from the reason phrase: {} has no such key, and {"code": breaks off, so "Slow Down
  // Please" and "Bad" are used. With neither a reason nor a body the text is empty, yet the code
  // 404 is kept.
  const Row rows[] = {
      {"HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", 404, ""},
      {"HTTP/1.1 503 Slow Down Please\r\nContent-Length: 2\r\n\r\n{}", 503, "Slow Down Please"},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 19\r\n\r\n{\"error\":\"expired\"}",
       401,
       "expired"},
      {"HTTP/1.1 400 Bad\r\nContent-Length: 8\r\n\r\n{\"code\":", 400, "Bad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    auto raw = RawServer::Start(row.answer);
    ASSERT_TRUE(raw.ok());
    auto account = Account::New((*raw)->Address());
    account->WithLogger(log::Noop()).WithStallTimeout(std::chrono::seconds(5));
    Error err = account->FindApplication("app1").error();
    auto http = util::AsHTTPError(err);
    ASSERT_TRUE(http.has_value()) << err.Text();
    EXPECT_EQ(http->Code, row.code);
    EXPECT_EQ(err.Text(), row.text);
  }
  // Not HTTP at all.
  auto raw = RawServer::Start("SSH-2.0-OpenSSH\r\n\r\n");
  ASSERT_TRUE(raw.ok());
  auto account = Account::New((*raw)->Address());
  account->WithLogger(log::Noop()).WithStallTimeout(std::chrono::seconds(5));
  Error err = account->FindApplication("app1").error();
  // Without a status line there is no code to report, so the failure is told as one of the GET
  // itself and is no HTTP error. Only the start of the text is compared, up to the cause.
  EXPECT_THAT(err.Text(),
              StartsWith("Get \"" + (*raw)->Address() + "/api/v2/applications/app1\": "));
  EXPECT_FALSE(util::AsHTTPError(err).has_value());
}

}  // namespace
}  // namespace trevalon::account
