/*
 * Checks request sending and decoding against a scripted HTTP server, and ID escaping on its own.
 * A test registers replies by method and path, sends a request, then inspects the returned Error,
 * the decoded Item and the requests the server recorded. The fixture's tests share one server that
 * is reset before each of them, so request counts belong to a single test. Get covers the common
 * case; tests that need another method, transport or recorder build the request themselves. An
 * Error converts to true on failure, so ASSERT_FALSE around a call asserts success.
 */
#include "account-lib/util/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "account-lib/util/json_stream.h"
#include "testing/accountserver/account_server.h"
#include "testing/logrecorder/log_recorder.h"

namespace trevalon::account::util {
namespace {

using core::json::F;
using core::json::Field;
using core::json::Omit;
using core::json::Required;
using ::testing::HasSubstr;
using testkit::accountserver::AccountServer;
using testkit::accountserver::Reply;

// Adds a bearer token and one more header of its own: what a real strategy's decoration looks
// like to the server.
class BearerStrategy final : public auth::Strategy {
 public:
  // The headers are appended, not replaced, so a configured Authorization header that was left in
  // place would reach the server beside this one; the credentials test looks for that.
  void DecorateRequest(auth::Request& request) const override {
    request.headers.emplace_back("Authorization", "Bearer secret");
    request.headers.emplace_back("X-Decoration", "yes");
  }
  auth::StrategyPtr WithScope(std::string_view /*scope*/) const override {
    return std::make_shared<BearerStrategy>();
  }
};

struct Item {
  static constexpr std::string_view kRecord = "Item";
  static std::span<const Field<Item>> JSONFields();
  std::string ID;
  std::vector<std::string> Tags;
};
// An empty ID is an error, whereas empty Tags are left out: an Item with ID "x" and no tags is
// written as {"id":"x"}. The name given to Required appears in "Item.ID is required", while a
// decoding failure names the JSON field, as in "Item.id".
constexpr Field<Item> kItemFields[] = {
    F<Item, &Item::ID>("id", "string", Omit::kNever, Required("ID")),
    F<Item, &Item::Tags>("tags", "[]string", Omit::kWhenEmpty),
};
std::span<const Field<Item>> Item::JSONFields() { return kItemFields; }

// The settings of a client of `server`.
Client ClientOf(std::string server,
                log::Logger ctx = nullptr,
                Headers headers = {},
                TransportPtr transport = Transport::Default()) {
  Client client;
  client.ctx = std::move(ctx);
  client.server = std::move(server);
  client.headers = std::move(headers);
  client.transport = std::move(transport);
  return client;
}

// One server for the suite: starting and stopping one per test would cost the server's
// keep-alive wait each time.
class RequestTest : public ::testing::Test {
 protected:
  // release() hands the server to the raw pointer, so TearDownTestSuite must delete it. If the
  // start fails, shared_ stays null and the check in SetUp fails the test before it can use a null
  // server.
  static void SetUpTestSuite() {
    auto server = AccountServer::Start({});
    ASSERT_TRUE(server.ok()) << server.error().Text();
    shared_ = std::move(*server).release();
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(shared_, nullptr);
    server_ = shared_;
    server_->Reset();
  }

  // An Item or vector passed as target is filled in place, so the tests can read it after the
  // call. Log entries go to recorder_.
  Error Get(std::string_view path, ResponseTarget target = {}, const Headers& headers = {}) {
    return SendAndDecode(ClientOf(server_->Address(), recorder_.Logger(), headers),
                         {.method = "GET",
                          .path = std::string(path),
                          .strategy = strategy_,
                          .body = {},
                          .target = std::move(target)});
  }

  testkit::logrecorder::LogRecorder recorder_;
  auth::StrategyPtr strategy_ = std::make_shared<BearerStrategy>();
  AccountServer* server_ = nullptr;
  static inline AccountServer* shared_ = nullptr;
};

// An error reply falls back part by part: a missing or zero code becomes the HTTP status, and a
// missing or empty message becomes the status's standard phrase. Status 400 with code 499 and text
// "odd" gives 499 and "odd"; status 401 with only a text gives 401 and that text.
TEST_F(RequestTest, FailureStatusesBecomeHTTPErrors) {
  struct Row {
    const char* name;
    int status;
    std::string body;
    std::int64_t code;
    std::string message;
  };
  const Row rows[] = {
      {"zero code and empty message", 404, R"({"code": 0, "error": ""})", 404, "Not Found"},
      {"body that is not JSON", 403, "forbidden!", 403, "Forbidden"},
      {"no body", 403, "", 403, "Forbidden"},
      {"server's message",
       403,
       R"({"code": 403, "error": "no rights on app"})",
       403,
       "no rights on app"},
      {"server's own code", 400, R"({"code": 499, "error": "odd"})", 499, "odd"},
      {"message without code", 401, R"({"error": "token expired"})", 401, "token expired"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server_->On("GET", "/fail", Reply::JSON(row.body, row.status));
    Error err = Get("/fail");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), row.message);
    auto http = AsHTTPError(err);
    ASSERT_TRUE(http.has_value());
    EXPECT_EQ(http->Code, row.code);
    EXPECT_EQ(http->Message, row.message);
  }
}

// Status 410 takes precedence over the body: even a well-formed code and message are ignored, and
// the result carries no HTTPError for a caller to read a code from.
TEST_F(RequestTest, GoneIsTheDeprecationErrorWhateverTheBody) {
  for (const char* body : {"", R"({"code":410,"error":"gone"})"}) {
    SCOPED_TRACE(body);
    server_->On("GET", "/old", Reply::JSON(body, 410));
    Error err = Get("/old");
    EXPECT_EQ(err.Text(), "API deprecated by Vornakel account server, please update your client");
    EXPECT_FALSE(AsHTTPError(err).has_value());
  }
}

TEST_F(RequestTest, SendsJSONHeadersAndCredentialsButNeverTheConfiguredAuthorization) {
  server_->On("GET", "/ok", Reply::JSON("{}"));
  const Headers headers{{"authorization", "leak1"},
                        {"AUTHORIZATION", "leak2"},
                        {"AuThOrIzAtIoN", "leak3"},
                        {"X-Client", "trevalon"}};
  ASSERT_FALSE(Get("/ok", {}, headers));
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/ok");
  EXPECT_EQ(req.Header("Accept"), "application/json");
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.Header("Authorization"), "Bearer secret");
  EXPECT_EQ(req.Header("X-Decoration"), "yes");
  EXPECT_EQ(req.Header("X-Client"), "trevalon");
  // The lookup by name above compares a single value and could miss a second Authorization line,
  // so the values of all received headers are scanned. The three spellings check that the
  // configured header is dropped without regard to case.
  for (const auto& [name, value] : req.headers)
    EXPECT_THAT(value, ::testing::Not(HasSubstr("leak")));
}

// Covers absolute URLs, absolute paths and relative references. A relative one replaces the last
// segment of the URL that answered: "r3" from /r2 gives /r3, and "./r4" from /r3 gives /r4.
TEST_F(RequestTest, FollowsRedirectsWithinTheServerWithCredentialsUpToTheLimit) {
  // /r0 -> /r1 -> ... -> /r6, each a different kind of redirect and reference.
  server_->On("GET", "/r0", Reply::Redirect(301, server_->Address() + "/r1"));
  server_->On("GET", "/r1", Reply::Redirect(302, "/r2"));
  server_->On("GET", "/r2", Reply::Redirect(303, "r3"));
  server_->On("GET", "/r3", Reply::Redirect(308, "./r4"));
  server_->On("GET", "/r4", Reply::Redirect(302, "/r5"));
  server_->On("GET", "/r5", Reply::Redirect(302, "/r6"));
  server_->On("GET", "/r6", Reply::JSON(R"({"id":"done"})"));
  const Headers headers{{"X-Client", "trevalon"}};

  // From /r1 the chain is five redirects long: all followed.
  Item item;
  ASSERT_FALSE(Get("/r1", item, headers)) << "five redirects are followed";
  EXPECT_EQ(item.ID, "done");
  auto requests = server_->Requests();
  // Five redirects make six requests, /r1 to /r6.
  ASSERT_EQ(requests.size(), 6u);
  for (const auto& req : requests) {
    SCOPED_TRACE(req.target);
    EXPECT_EQ(req.Header("Authorization"), "Bearer secret");
    EXPECT_EQ(req.Header("X-Decoration"), "yes");
    EXPECT_EQ(req.Header("X-Client"), "trevalon");
    EXPECT_EQ(req.Header("Content-Type"), "application/json");
  }

  // From /r0 the sixth redirect is refused.
  server_->ClearRequests();
  Error err = Get("/r0", item, headers);
  EXPECT_THAT(err.Text(), HasSubstr("Maximum number of redirects reached"));
  // The requests are /r0 to /r5; the redirect that /r5 answers with is the sixth, so /r6 is not
  // asked for.
  EXPECT_EQ(server_->Requests().size(), 6u);
}

// Both headers that the strategy adds must be gone, which shows that the decoration as a whole is
// withheld rather than Authorization being filtered out by name. Headers configured on the client
// still go to the other server.
TEST_F(RequestTest, RedirectToAnotherOriginCarriesNoCredentials) {
  auto other = AccountServer::Start({});
  ASSERT_TRUE(other.ok());
  other.value()->On("GET", "/elsewhere", Reply::JSON(R"({"id":"there"})"));
  other.value()->On("GET", "/again", Reply::JSON(R"({"id":"again"})"));
  server_->On("GET", "/moved", Reply::Redirect(302, other.value()->Address() + "/elsewhere"));
  server_->On("GET", "/temp", Reply::Redirect(307, other.value()->Address() + "/again"));
  const Headers headers{{"X-Client", "trevalon"}};
  for (const char* path : {"/moved", "/temp"}) {
    SCOPED_TRACE(path);
    other.value()->ClearRequests();
    // A fresh Item per pass, so that a non-empty ID can only come from this reply.
    Item item;
    ASSERT_FALSE(Get(path, item, headers));
    EXPECT_FALSE(item.ID.empty());
    const auto requests = other.value()->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_FALSE(requests[0].HasHeader("X-Decoration"));
    EXPECT_EQ(requests[0].Header("X-Client"), "trevalon");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
  }
}

TEST_F(RequestTest, RedirectFromHTTPSToHTTPIsRefused) {
  auto tls = AccountServer::Start({.tls = true});
  ASSERT_TRUE(tls.ok()) << tls.error().Text();
  AccountServer& secure = **tls;
  auto transport = Transport::New({.ca_pem = secure.CA()});
  secure.On("GET", "/ok", Reply::JSON(R"({"id":"secure"})"));
  secure.On("GET", "/down", Reply::Redirect(302, server_->Address() + "/plain"));
  secure.On("GET", "/down307", Reply::Redirect(307, server_->Address() + "/plain"));
  server_->On("GET", "/plain", Reply::JSON(R"({"id":"plain"})"));

  Item item;
  const Client trusting = ClientOf(secure.Address(), nullptr, {}, transport);
  auto get = [&](const Client& client, const char* path) {
    return SendAndDecode(
        client, {.method = "GET", .path = path, .strategy = strategy_, .body = {}, .target = item});
  };
  // A successful request first proves that the CA is accepted, so the failures that follow stem
  // from the redirect and not from the handshake.
  ASSERT_FALSE(get(trusting, "/ok"));
  EXPECT_EQ(item.ID, "secure");
  for (const char* path : {"/down", "/down307"}) {
    SCOPED_TRACE(path);
    Error err = get(trusting, path);
    EXPECT_THAT(err.Text(), HasSubstr("Refused redirection from https to http"));
  }
  // The refusal comes before the next request is sent: the plain server has seen nothing.
  EXPECT_TRUE(server_->Requests().empty());
  // The default transport trusts only the system's roots, not the test CA.
  EXPECT_TRUE(get(ClientOf(secure.Address()), "/ok"));
}

// A 307 repeats the method and the body, so each hop must receive the same POST. The chain from
// /t1 has five redirects and ends at /t6; /t0 adds a sixth. "/t4?x=1" checks that a query in the
// Location is kept, and the final 201 that success is not limited to 200.
TEST_F(RequestTest, TemporaryRedirectsAreRepeatedAgainstTheResolvedLocation) {
  server_->On("POST", "/t0", Reply::Redirect(307, "/t1"));
  server_->On("POST", "/t1", Reply::Redirect(307, "t2"));
  server_->On("POST", "/t2", Reply::Redirect(307, server_->Address() + "/t3"));
  server_->On("POST", "/t3", Reply::Redirect(307, "/t4?x=1"));
  server_->On("POST", "/t4?x=1", Reply::Redirect(307, "/t5"));
  server_->On("POST", "/t5", Reply::Redirect(307, "/t6"));
  server_->On("POST", "/t6", Reply::JSON(R"({"id":"end"})", 201));
  const Item body{.ID = "x", .Tags = {}};

  Item item;
  auto post = [&](const char* path) {
    return SendAndDecode(
        ClientOf(server_->Address()),
        {.method = "POST", .path = path, .strategy = strategy_, .body = body, .target = item});
  };
  ASSERT_FALSE(post("/t1"));
  EXPECT_EQ(item.ID, "end");
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const auto& req : requests) {
    SCOPED_TRACE(req.target);
    EXPECT_EQ(req.method, "POST");
    // Tags is empty and so omitted; the newline at the end is part of the encoded body.
    EXPECT_EQ(req.body, "{\"id\":\"x\"}\n");
    EXPECT_EQ(req.Header("Authorization"), "Bearer secret");
  }

  Error err = post("/t0");
  EXPECT_EQ(err.Text(), "Reached maximum number of redirects");
}

// A 300 is not followed even though it has a Location, and a 302 without one cannot be; the second
// text therefore ends in a space with nothing after it.
TEST_F(RequestTest, OtherRedirectionsAreErrors) {
  server_->On("GET", "/choices", Reply::Redirect(300, "/a"));
  EXPECT_EQ(Get("/choices").Text(), "Unexpected 300 redirection to /a");
  server_->On("GET", "/nowhere", Reply{.status = 302, .body = {}, .headers = {}});
  EXPECT_EQ(Get("/nowhere").Text(), "Unexpected 302 redirection to ");
}

// In these rows the code is the first three characters of the Warning header, or all of it when
// shorter, and the message is the quoted text. Without quotes the whole header is the message,
// whereas a quoted empty text stays empty. A text of 5000 bytes is cut to 1024 and its full length
// appended.
TEST_F(RequestTest, LogsAServerWarningOncePerResponse) {
  struct Row {
    std::string warning;
    std::string code;
    std::string message;
  };
  const std::string long_text(5000, 'w');
  const Row rows[] = {
      {R"(199 - "Client outdated")", "199", "Client outdated"},
      {R"(299 - "")", "299", ""},
      {"abc", "abc", "abc"},
      {"19", "19", "19"},
      {"199 Client outdated", "199", "199 Client outdated"},
      // The server's text is cut in the log line.
      {"199 - \"" + long_text + "\"", "199", std::string(1024, 'w') + "... (5000 bytes in all)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.warning);
    testkit::logrecorder::LogRecorder recorder;
    server_->On(
        "GET", "/warn", Reply{.status = 200, .body = "{}", .headers = {{"Warning", row.warning}}});
    ASSERT_FALSE(SendAndDecode(
        ClientOf(server_->Address(), recorder.Logger()),
        {.method = "GET", .path = "/warn", .strategy = strategy_, .body = {}, .target = {}}));
    const auto entries =
        recorder.WithMessage("Got server warning. Make sure the client is up to date.");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, log::Level::kWarn);
    EXPECT_EQ(testkit::logrecorder::LogRecorder::Field(entries[0], "code"), row.code);
    EXPECT_EQ(testkit::logrecorder::LogRecorder::Field(entries[0], "message"), row.message);
  }
  server_->On("GET", "/quiet", Reply::JSON("{}"));
  ASSERT_FALSE(Get("/quiet"));
  EXPECT_TRUE(recorder_.Entries().empty());
}

// Required fields are enforced in both directions: a bad body stops the call before the server is
// contacted, and a bad answer fails the call although the reply arrived. One bad element fails a
// whole slice, and the error gives its zero-based index.
TEST_F(RequestTest, IllegalBodiesAreNotSentAndIllegalAnswersRefused) {
  const Item empty;
  Error err = SendAndDecode(
      ClientOf(server_->Address()),
      {.method = "POST", .path = "/items", .strategy = strategy_, .body = empty, .target = {}});
  EXPECT_EQ(err.Text(), "Got an illegal request body: Item.ID is required");
  EXPECT_TRUE(server_->Requests().empty());

  server_->On("GET", "/items", Reply::JSON(R"([{"id":"a"},{"id":"b"},{"tags":["t"]}])"));
  std::vector<Item> items;
  err = Get("/items", items);
  EXPECT_EQ(err.Text(),
            "Got an illegal response from server: In slice at index 2: Item.ID is required");

  server_->On("GET", "/bad", Reply::JSON(R"({"id": 7})"));
  Item item;
  err = Get("/bad", item);
  EXPECT_THAT(err.Text(), HasSubstr("json: cannot unmarshal number into field Item.id"));
}

// Open returns the body as a stream that is still open, and moving it into ArrayReader makes the
// reader responsible for it. The spaces around brackets and commas check that whitespace between
// elements is skipped.
TEST_F(RequestTest, GETBodyHandsTheBodyOverUnread) {
  server_->On("GET", "/list", Reply::JSON(R"( [ {"id":"a"} , {"id":"b","tags":["x"]} ] )"));
  auto body =
      Open(ClientOf(server_->Address()),
           {.method = "GET", .path = "/list", .strategy = strategy_, .body = {}, .target = {}});
  ASSERT_TRUE(body.ok()) << body.error().Text();
  EXPECT_FALSE((*body)->closed());
  auto reader = ArrayReader::Open(std::move(*body));
  ASSERT_TRUE(reader.ok());
  std::vector<std::string> ids;
  for (;;) {
    Item item;
    Error err = (*reader)->Next(item, {});
    // The end of the array is itself an Error, so it has to be told apart before the assertion
    // that rejects errors.
    if (err == ErrEOF()) break;
    ASSERT_FALSE(err) << err.Text();
    ids.push_back(item.ID);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  Item after;
  EXPECT_EQ((*reader)->Next(after, {}), ErrEOF());
  EXPECT_FALSE((*reader)->Close());
}

// A connection failure names the method and URL, a bad URL the text that did not parse. The path
// is joined on before parsing, hence "not a url/x".
TEST_F(RequestTest, TransportFailuresNameTheRequest) {
  auto get = [&](const char* server) {
    return SendAndDecode(
        ClientOf(server),
        {.method = "GET", .path = "/x", .strategy = strategy_, .body = {}, .target = {}});
  };
  Error err = get("http://127.0.0.1:1");
  EXPECT_THAT(err.Text(), HasSubstr("Get \"http://127.0.0.1:1/x\": "));
  err = get("not a url");
  EXPECT_THAT(err.Text(), HasSubstr("parse \"not a url/x\""));
}

// An ID must not add a segment, query or fragment, or climb to a parent path: ".." is encoded
// although the dot in "v1.2" is kept. The bytes of a multi-byte character are encoded one by one,
// as in %C3%A9.
TEST(EscapeSegment, KeepsEveryIDInsideOneSegment) {
  const std::array<std::pair<const char*, const char*>, 7> rows = {{
      {"app-1_x~", "app-1_x~"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"50%", "50%25"},
      {"..", "%2E%2E"},
      {"v1.2", "v1.2"},
      {"sp ace\xC3\xA9", "sp%20ace%C3%A9"},
  }};
  for (const auto& [in, out] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(EscapeSegment(in), out);
  }
}

}  // namespace
}  // namespace trevalon::account::util
