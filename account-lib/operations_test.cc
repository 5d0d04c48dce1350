/*
 * Runs the account client against a scripted account server and checks both directions: the exact
 * request an operation sends, and how it reads or refuses the answer. The fixture tests share one
 * server; SetUp resets it and builds a new account whose strategy writes the scope into the
 * Authorization header, so a request shows which scope it went out in. A test scripts an answer
 * with On, calls the operation, and then looks at Requests or at the returned value or error. The
 * token expiry test needs no server, and the TLS test starts its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "account-lib/account.h"
#include "account-lib/util/http_error.h"
#include "testing/accountserver/account_server.h"

namespace trevalon::account {
namespace {

using ::testing::HasSubstr;
using testkit::accountserver::AccountServer;
using testkit::accountserver::Reply;

// Shows the scope that a request was sent in: its Authorization header is "Bearer " and the
// scope ("root" for the account's own strategy).
class ScopeStrategy final : public auth::Strategy {
 public:
  explicit ScopeStrategy(std::string scope) : scope_(std::move(scope)) {}
  // Appends an entry and leaves the headers already there alone. After WithScope("apps:app1") the
  // server sees "Bearer apps:app1".
  void DecorateRequest(auth::Request& request) const override {
    request.headers.emplace_back("Authorization", "Bearer " + scope_);
  }
  // The new scope replaces the old one instead of being joined to it: "root" scoped to "apps:app1"
  // gives "apps:app1". The receiver stays unchanged, so the account's own strategy goes on sending
  // "root".
  auth::StrategyPtr WithScope(std::string_view scope) const override {
    return std::make_shared<ScopeStrategy>(std::string(scope));
  }

 private:
  // An owned copy, so the strategy does not depend on the buffer behind the string_view given to
  // WithScope.
  std::string scope_;
};

// Appears in paths and bodies as "01020304050607AB": two hex digits for each byte, leading zeros
// kept. The last byte is there to show that letters are upper case, which the digits 1 to 7 could
// not.
const core::AppEUI kEUI(std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 0xAB});

// Tests may script any route without cleaning up, because Reset in SetUp drops both the recorded
// requests and the scripted answers of the test before. Some tests depend on that, such as the one
// that expects Profile to fail although an earlier test scripted a good answer for it.
class OperationsTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function at once and leaves shared_ null, which SetUp checks
  // before it touches the server.
  static void SetUpTestSuite() {
    auto server = AccountServer::Start({});
    ASSERT_TRUE(server.ok()) << server.error().Text();
    // The smart pointer gives up ownership here; from now on TearDownTestSuite has to delete the
    // server.
    shared_ = std::move(*server).release();
  }
  // Deleting null does nothing, so this also works after a failed start. Clearing the pointer
  // matters when the suite runs again in the same process, as with --gtest_repeat: if the second
  // start failed, SetUp would otherwise take the dangling pointer for a live server.
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use server_ and
    // account_ without checking them.
    ASSERT_NE(shared_, nullptr);
    server_ = shared_;
    server_->Reset();
    // A new account for each test keeps a header, strategy or transport set in one test from
    // showing up in the next.
    account_ = Account::New(server_->Address());
    account_->WithLogger(log::Noop()).WithAuth(std::make_shared<ScopeStrategy>("root"));
  }

  // Borrowed from shared_ for the length of one test; the fixture object must not delete it.
  AccountServer* server_ = nullptr;
  std::shared_ptr<Account> account_;
  // Owned by the suite, from SetUpTestSuite to TearDownTestSuite. It has to be static because
  // gtest makes a new fixture object for each test.
  static inline AccountServer* shared_ = nullptr;
};

// The smallest answers that pass validation: an application needs an id and a name, a gateway only
// an id. Dropping the name here would make the rows that use kApp fail with an illegal response
// error.
constexpr const char* kApp = R"({"id":"app1","name":"App One"})";
constexpr const char* kGateway = R"({"id":"gw1"})";
constexpr const char* kPublic = "";  // no Authorization header at all

TEST_F(OperationsTest, EveryOperationSendsItsMethodPathBodyAndScope) {
  struct Row {
    const char* name;
    std::function<Error(const Account&)> call;
    const char* method;
    // The path as it goes over the wire, with percent-escapes. It is used twice: to script the
    // route and to check the recorded request.
    const char* target;
    const char* body;   // exactly as sent, "" for none
    const char* scope;  // the scope's name, "root" for the account's own strategy
    const char* reply;  // the scripted answer (status 200)
  };
  // Cuts a result of whatever value type down to its Error, so that the rows fit one std::function
  // type. The value is dropped, and for the two Stream rows the stream is destroyed here unread
  // and without a Close. What the values hold is checked in the tests further down.
  auto err = [](auto result) { return result.error(); };
  // An id is escaped in the path but goes into the scope as given: "a/b?c" becomes a%2Fb%3Fc in
  // the path and "apps:a/b?c" in the scope. Since the slash is escaped, "../applications" stays
  // one path segment and cannot lead to another route. Operations on one object use its scope,
  // such as "gateways:gw1", while the ones that create something use "root" or, for users, no
  // credentials. ListApplications and StreamApplications share a path but not a scope: "apps"
  // against "root".
  const Row rows[] = {
      {"ListApplications",
       [&](const Account& a) { return err(a.ListApplications()); },
       "GET",
       "/api/v2/applications",
       "",
       "apps",
       "[]"},
      {"StreamApplications",
       [&](const Account& a) { return err(a.StreamApplications()); },
       "GET",
       "/api/v2/applications",
       "",
       "root",
       "[]"},
      {"FindApplication",
       [&](const Account& a) { return err(a.FindApplication("app1")); },
       "GET",
       "/api/v2/applications/app1",
       "",
       "apps:app1",
       kApp},
      {"FindApplication with / and ?",
       [&](const Account& a) { return err(a.FindApplication("a/b?c")); },
       "GET",
       "/api/v2/applications/a%2Fb%3Fc",
       "",
       "apps:a/b?c",
       kApp},
      {"CreateApplication",
       [&](const Account& a) {
         // The body has name before id although the id is the first argument, because the keys
         // follow the order of the request's field table.
         return err(a.CreateApplication("app1", "App One", std::vector{kEUI}));
       },
       "POST",
       "/api/v2/applications",
       "{\"name\":\"App One\",\"id\":\"app1\",\"euis\":[\"01020304050607AB\"]}\n",
       "root",
       kApp},
      {"CreateApplication with an empty list",
       [&](const Account& a) {
         // The list has three forms on the wire: filled, [] for an empty vector and null for
         // nullopt; the key itself is sent in all three. The vector type is spelled out because a
         // bare {} would make an empty optional and send null, as in the row "Grant without a
         // list".
         return err(a.CreateApplication("app1", "App One", std::vector<core::AppEUI>{}));
       },
       "POST",
       "/api/v2/applications",
       "{\"name\":\"App One\",\"id\":\"app1\",\"euis\":[]}\n",
       "root",
       kApp},
      {"CreateApplication without a list",
       [&](const Account& a) { return err(a.CreateApplication("app1", "App One", std::nullopt)); },
       "POST",
       "/api/v2/applications",
       "{\"name\":\"App One\",\"id\":\"app1\",\"euis\":null}\n",
       "root",
       kApp},
      {"DeleteApplication",
       [&](const Account& a) { return a.DeleteApplication("app1"); },
       "DELETE",
       "/api/v2/applications/app1",
       "",
       "apps:app1",
       ""},
      {"Grant",
       [&](const Account& a) {
         // The rights keep the caller's order in the body. The user name travels in the path
         // instead, so it is escaped there: Retract turns "b/ob" into b%2Fob.
         return a.Grant("app1", "bob", std::vector<core::Right>{"settings", "devices"});
       },
       "PUT",
       "/api/v2/applications/app1/collaborators/bob",
       "{\"rights\":[\"settings\",\"devices\"]}\n",
       "apps:app1",
       ""},
      {"Grant without a list",
       [&](const Account& a) { return a.Grant("app1", "bob", {}); },
       "PUT",
       "/api/v2/applications/app1/collaborators/bob",
       "{\"rights\":null}\n",
       "apps:app1",
       ""},
      {"Retract",
       [&](const Account& a) { return a.Retract("app1", "b/ob"); },
       "DELETE",
       "/api/v2/applications/app1/collaborators/b%2Fob",
       "",
       "apps:app1",
       ""},
      {"AddAccessKey",
       [&](const Account& a) { return err(a.AddAccessKey("app1", "key one", {"devices"})); },
       "POST",
       "/api/v2/applications/app1/access-keys",
       "{\"name\":\"key one\",\"rights\":[\"devices\"]}\n",
       "apps:app1",
       R"({"name":"key one","key":"ttn-account-v2.x","rights":["devices"]})"},
      {"RemoveAccessKey",
       [&](const Account& a) { return a.RemoveAccessKey("app1", "key one"); },
       "DELETE",
       "/api/v2/applications/app1/access-keys/key%20one",
       "",
       "apps:app1",
       ""},
      {"ChangeName",
       [&](const Account& a) { return a.ChangeName("app1", "New <name>"); },
       "PATCH",
       "/api/v2/applications/app1",
       "{\"name\":\"New \\u003cname\\u003e\"}\n",
       "apps:app1",
       ""},
      {"AddEUI",
       [&](const Account& a) { return a.AddEUI("app1", kEUI); },
       "PUT",
       "/api/v2/applications/app1/euis/01020304050607AB",
       "",
       "apps:app1",
       ""},
      {"GenerateEUI",
       [&](const Account& a) { return err(a.GenerateEUI("app1")); },
       "POST",
       "/api/v2/applications/app1/euis",
       "",
       "apps:app1",
       R"({"eui":"0000000000000001"})"},
      {"RemoveEUI",
       [&](const Account& a) { return a.RemoveEUI("app1", kEUI); },
       "DELETE",
       "/api/v2/applications/app1/euis/01020304050607AB",
       "",
       "apps:app1",
       ""},
      {"AppRights",
       [&](const Account& a) { return err(a.AppRights("app1")); },
       "GET",
       "/api/v2/applications/app1/rights",
       "",
       "apps:app1",
       R"(["settings"])"},

      {"ListComponents",
       [&](const Account& a) { return err(a.ListComponents()); },
       "GET",
       "/api/v2/components",
       "",
       "root",
       "[]"},
      {"FindHandler",
       [&](const Account& a) { return err(a.FindHandler("h1")); },
       "GET",
       "/api/v2/components/handlers/h1",
       "",
       "components:h1",
       R"({"type":"handler","id":"h1"})"},
      {"FindComponent broker",
       [&](const Account& a) { return err(a.FindComponent("broker", "b/1")); },
       "GET",
       "/api/v2/components/brokers/b%2F1",
       "",
       "components:b/1",
       "{}"},
      {"CreateRouter",
       [&](const Account& a) { return a.CreateRouter("r1"); },
       "POST",
       "/api/v2/components/routers",
       "{\"id\":\"r1\"}\n",
       "root",
       ""},
      {"CreateBroker",
       [&](const Account& a) { return a.CreateBroker("b1"); },
       "POST",
       "/api/v2/components/brokers",
       "{\"id\":\"b1\"}\n",
       "root",
       ""},
      {"CreateHandler",
       [&](const Account& a) { return a.CreateHandler("h1"); },
       "POST",
       "/api/v2/components/handlers",
       "{\"id\":\"h1\"}\n",
       "root",
       ""},
      {"HandlerToken",
       [&](const Account& a) { return err(a.HandlerToken("h1")); },
       "GET",
       "/api/v2/components/handlers/h1/token",
       "",
       "components:h1",
       R"({"token":"tok","expires":"2030-01-02T03:04:05Z"})"},
      {"BrokerToken",
       [&](const Account& a) { return err(a.BrokerToken("b1")); },
       "GET",
       "/api/v2/components/brokers/b1/token",
       "",
       "components:b1",
       R"({"token":"tok"})"},
      {"RouterToken",
       [&](const Account& a) { return err(a.RouterToken("r1")); },
       "GET",
       "/api/v2/components/routers/r1/token",
       "",
       "components:r1",
       R"({"token":"tok"})"},
      {"FindBroker",
       [&](const Account& a) { return err(a.FindBroker("b1")); },
       "GET",
       "/api/v2/components/brokers/b1",
       "",
       "components:b1",
       "{}"},
      {"FindRouter",
       [&](const Account& a) { return err(a.FindRouter("r1")); },
       "GET",
       "/api/v2/components/routers/r1",
       "",
       "components:r1",
       "{}"},

      {"FrequencyPlans",
       [&](const Account& a) { return err(a.FrequencyPlans()); },
       "GET",
       "/api/v2/frequency-plans",
       "",
       kPublic,
       "{}"},

      {"ListGateways",
       [&](const Account& a) { return err(a.ListGateways()); },
       "GET",
       "/api/v2/gateways",
       "",
       "root",
       "[]"},
      {"StreamGateways",
       [&](const Account& a) { return err(a.StreamGateways()); },
       "GET",
       "/api/v2/gateways",
       "",
       "root",
       "[]"},
      {"FindGateway",
       [&](const Account& a) { return err(a.FindGateway("gw1")); },
       "GET",
       "/api/v2/gateways/gw1",
       "",
       "gateways:gw1",
       kGateway},
      {"FindGateway with ../",
       [&](const Account& a) { return err(a.FindGateway("../applications")); },
       "GET",
       "/api/v2/gateways/..%2Fapplications",
       "",
       "gateways:../applications",
       kGateway},
      {"RegisterGateway without location",
       [&](const Account& a) { return err(a.RegisterGateway("gw1", "EU_863_870", {})); },
       "POST",
       "/api/v2/gateways",
       "{\"id\":\"gw1\",\"frequency_plan\":\"EU_863_870\"}\n",
       "root",
       kGateway},
      {"RegisterGateway with an empty location",
       [&](const Account& a) {
         // An unset location and an empty one differ. With {} in the row above the key is left
         // out, while Empty = true sends "location":false.
         return err(a.RegisterGateway("gw1", "EU_863_870", Location{.Empty = true}));
       },
       "POST",
       "/api/v2/gateways",
       "{\"id\":\"gw1\",\"frequency_plan\":\"EU_863_870\",\"location\":false}\n",
       "root",
       kGateway},
      {"GetGatewayToken",
       [&](const Account& a) { return err(a.GetGatewayToken("gw1")); },
       "GET",
       "/api/v2/gateways/gw1/token",
       "",
       "gateways:gw1",
       R"({"access_token":"t"})"},
      {"DeleteGateway",
       [&](const Account& a) { return a.DeleteGateway("gw1"); },
       "DELETE",
       "/api/v2/gateways/gw1",
       "",
       "gateways:gw1",
       ""},
      {"GrantGatewayRights",
       [&](const Account& a) {
         // Same body shape as Grant; only the path and the scope move from the application to the
         // gateway.
         return a.GrantGatewayRights("gw1", "bob", std::vector<core::Right>{"gateway:settings"});
       },
       "PUT",
       "/api/v2/gateways/gw1/collaborators/bob",
       "{\"rights\":[\"gateway:settings\"]}\n",
       "gateways:gw1",
       ""},
      {"RetractGatewayRights",
       [&](const Account& a) { return a.RetractGatewayRights("gw1", "bob"); },
       "DELETE",
       "/api/v2/gateways/gw1/collaborators/bob",
       "",
       "gateways:gw1",
       ""},
      {"EditGateway with a false flag",
       [&](const Account& a) {
         // Fields left alone here, such as the owner and the router, do not show up in the body,
         // so the server sees just the edit.
         GatewayEdits edits;
         // A flag that was set counts as present even when it is false. If false were taken for
         // empty, auto-update could not be switched off.
         edits.AutoUpdate = false;
         // Setting one attribute sends the whole attributes object, with "" for the other five
         // keys, because the attribute table leaves nothing out.
         edits.Attributes.Brand = "Kerlink";
         return a.EditGateway("gw1", edits);
       },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"auto_update\":false,\"attributes\":{\"brand\":\"Kerlink\",\"model\":\"\","
       "\"placement\":\"\",\"antenna_type\":\"\",\"antenna_model\":\"\",\"description\":\"\"}}\n",
       "gateways:gw1",
       ""},
      {"TransferOwnership",
       [&](const Account& a) { return a.TransferOwnership("gw1", "bob"); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"owner\":\"bob\"}\n",
       "gateways:gw1",
       ""},
      {"SetPublicRights with an empty list",
       [&](const Account& a) { return a.SetPublicRights("gw1", {}); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{}\n",
       "gateways:gw1",
       ""},
      {"SetPublicRights",
       [&](const Account& a) { return a.SetPublicRights("gw1", {"status"}); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"public_rights\":[\"status\"]}\n",
       "gateways:gw1",
       ""},
      {"ChangeFrequencyPlan",
       [&](const Account& a) { return a.ChangeFrequencyPlan("gw1", "US_902_928"); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"frequency_plan\":\"US_902_928\"}\n",
       "gateways:gw1",
       ""},
      {"ChangeLocation",
       [&](const Account& a) { return a.ChangeLocation("gw1", 52.1, 4.3); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"location\":{\"lng\":4.3,\"lat\":52.1}}\n",
       "gateways:gw1",
       ""},
      {"ChangeAltitude to zero",
       [&](const Account& a) { return a.ChangeAltitude("gw1", 0); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{}\n",
       "gateways:gw1",
       ""},
      {"ChangeAltitude",
       [&](const Account& a) { return a.ChangeAltitude("gw1", 12.5); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"altitude\":12.5}\n",
       "gateways:gw1",
       ""},
      {"ChangeRouter",
       [&](const Account& a) { return a.ChangeRouter("gw1", "router-eu"); },
       "PATCH",
       "/api/v2/gateways/gw1",
       "{\"router\":\"router-eu\"}\n",
       "gateways:gw1",
       ""},

      {"RegisterUser without a user name",
       [&](const Account& a) { return a.RegisterUser("", "a@example.com", "pw"); },
       "POST",
       "/api/v2/users",
       "{\"email\":\"a@example.com\",\"password\":\"pw\"}\n",
       kPublic,
       ""},
      {"RegisterUser",
       [&](const Account& a) { return a.RegisterUser("al", "a@example.com", "pw"); },
       "POST",
       "/api/v2/users",
       "{\"username\":\"al\",\"email\":\"a@example.com\",\"password\":\"pw\"}\n",
       kPublic,
       ""},
      {"Profile",
       [&](const Account& a) { return err(a.Profile()); },
       "GET",
       "/api/v2/users/me",
       "",
       "root",
       R"({"username":"al","email":"a@example.com","name":{"first":"A","last":"L"}})"},
      {"EditProfile",
       [&](const Account& a) {
         // The body has no username key because an empty user name is dropped from this request.
         // Writing the Profile through its own field table would send "username":"" instead.
         return a.EditProfile(Profile{
             .Username = {}, .Email = "b@example.com", .Name = Name{.First = "A", .Last = "L"}});
       },
       "PATCH",
       "/api/v2/users/me",
       "{\"email\":\"b@example.com\",\"name\":{\"first\":\"A\",\"last\":\"L\"}}\n",
       "root",
       ""},
      {"EditPassword",
       [&](const Account& a) { return a.EditPassword("old", "new"); },
       "PATCH",
       "/api/v2/users/me",
       "{\"old_password\":\"old\",\"password\":\"new\"}\n",
       "root",
       ""},
  };
  // The rows share one account, so this also shows that the scope of one call does not stick to
  // the next: a "root" row may follow an "apps:app1" row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the requests of earlier rows would still be recorded, and the count of 1 below
    // would fail from the second row on.
    server_->Reset();
    server_->On(row.method, row.target, Reply::JSON(row.reply));
    Error e = row.call(*account_);
    // EXPECT rather than ASSERT, so the request is still compared when the call fails, which often
    // tells why it did.
    EXPECT_FALSE(e) << e.Text();
    const auto requests = server_->Requests();
    // Guards requests[0]. A wrong count ends the whole test, and the rows after it do not run.
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, row.method);
    EXPECT_EQ(req.target, row.target);
    EXPECT_EQ(req.body, row.body);
    // Both headers are expected on requests without a body as well, such as GET and DELETE.
    EXPECT_EQ(req.Header("Accept"), "application/json");
    EXPECT_EQ(req.Header("Content-Type"), "application/json");
    // Looks at the text, not at the pointer, so "" and kPublic mean the same. A public operation
    // must have no Authorization header at all; an empty one would fail here.
    if (std::string_view(row.scope).empty()) {
      EXPECT_FALSE(req.HasHeader("Authorization"));
    } else {
      EXPECT_EQ(req.Header("Authorization"), std::string("Bearer ") + row.scope);
    }
  }
}

// Two rules in one request: without a strategy no credentials go out, and an Authorization header
// set through WithHeader is dropped while other configured headers pass. Credentials therefore
// have to come from WithAuth.
TEST_F(OperationsTest, ANewAccountSendsNoCredentialsAndNeverTheConfiguredAuthorization) {
  // Uses its own account because the one from SetUp already has a strategy, which would add the
  // header that must be missing.
  auto account = Account::New(server_->Address());
  account->WithLogger(log::Noop()).WithHeader("Authorization", "k").WithHeader("X-Agent", "t");
  server_->On("GET", "/api/v2/applications", Reply::JSON("[]"));
  auto apps = account->ListApplications();
  ASSERT_TRUE(apps.ok()) << apps.error().Text();
  EXPECT_TRUE(apps->empty());
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_EQ(requests[0].Header("X-Agent"), "t");
}

// Errors found before anything is sent come in two kinds: a required field missing from the
// request body, and a check made by the operation itself, such as an unknown component type. The
// first kind names the C++ type and member, so an empty application id is reported as AppID
// although its JSON key is "id".
TEST_F(OperationsTest, BrokenRulesAreNotSentAndEarlyChecksSendNothing) {
  struct Row {
    const char* name;
    std::function<Error(const Account&)> call;
    // The complete error text, compared as a whole.
    const char* text;
  };
  // AddAccessKey refuses an empty list of rights, whereas Grant sends null for a missing one.
  // FindComponent and CreateComponent take the type first, so "x" is the bad type in the last of
  // these component rows and "g" the id.
  const Row rows[] = {
      {"CreateApplication without name",
       [](const Account& a) { return a.CreateApplication("app1", "", std::nullopt).error(); },
       "Got an illegal request body: createApplicationReq.Name is required"},
      {"CreateApplication without ID",
       [](const Account& a) { return a.CreateApplication("", "App", std::nullopt).error(); },
       "Got an illegal request body: createApplicationReq.AppID is required"},
      {"AddAccessKey without rights",
       [](const Account& a) { return a.AddAccessKey("app1", "k", {}).error(); },
       "Got an illegal request body: addAccessKeyReq.Rights is required"},
      {"CreateComponent without ID",
       [](const Account& a) { return a.CreateHandler(""); },
       "Got an illegal request body: createComponentReq.ID is required"},
      {"FindComponent of a gateway",
       [](const Account& a) { return a.FindComponent("gateway", "g").error(); },
       "Invalid component type `gateway`"},
      {"CreateComponent of a gateway",
       [](const Account& a) { return a.CreateComponent("x", "g"); },
       "Invalid component type `x`"},
      {"RegisterGateway without ID",
       [](const Account& a) { return a.RegisterGateway("", "EU", {}).error(); },
       "Cannot create gateway: no ID given"},
      {"RegisterGateway without plan",
       [](const Account& a) { return a.RegisterGateway("gw", "", {}).error(); },
       "Cannot create gateway: no FrequencyPlan given"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(*account_).Text(), row.text);
  }
  // One check for the whole table: a request sent by whichever row would still be recorded here,
  // because the loop does not reset the server.
  EXPECT_TRUE(server_->Requests().empty());
}

// Answers with status 200 whose content breaks a rule must become errors instead of half-filled
// records.
TEST_F(OperationsTest, IllegalAnswersAreRefused) {
  server_->On("GET",
              "/api/v2/applications",
              Reply::JSON(R"([{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c"}])"));
  // Elements are counted from zero. The first two are complete and the third, {"id":"c"}, has no
  // name, so the message says index 2.
  EXPECT_EQ(account_->ListApplications().error().Text(),
            "Got an illegal response from server: In slice at index 2: Application.Name is "
            "required");
  // The answer is well-formed JSON with a known key, but a gateway without an id is refused.
  server_->On("GET", "/api/v2/gateways/gw1", Reply::JSON(R"({"activated":true})"));
  EXPECT_EQ(account_->FindGateway("gw1").error().Text(),
            "Got an illegal response from server: Gateway.ID is required");
  // An EUI has 8 bytes, so 16 hex digits. "12" is refused for its length although both characters
  // are hex digits.
  server_->On("POST", "/api/v2/applications/app1/euis", Reply::JSON(R"({"eui":"12"})"));
  EXPECT_THAT(account_->GenerateEUI("app1").error().Text(), HasSubstr("is not hex"));
}

TEST_F(OperationsTest, ReadsApplicationsRightsAndStreams) {
  server_->On("GET",
              "/api/v2/applications/app1",
              Reply::JSON(R"({"id":"app1","name":"App","euis":["01020304050607AB"],
                  "access_keys":[{"name":"k","key":"secret","rights":["devices"]}],
                  "created":"2018-06-20T11:34:21.5Z",
                  "collaborators":[{"username":"bob","rights":["settings"]}]})"));
  // An application with every list filled, so each nested record is read at least once.
  auto app = account_->FindApplication("app1");
  ASSERT_TRUE(app.ok()) << app.error().Text();
  EXPECT_EQ(app->EUIs, std::vector{kEUI});
  ASSERT_EQ(app->AccessKeys.size(), 1u);
  EXPECT_EQ(app->AccessKeys[0].Key, "secret");
  // The time is written back as it came in, with the fraction .5 and no zeros added.
  EXPECT_EQ(app->Created.MarshalText(), "2018-06-20T11:34:21.5Z");
  ASSERT_EQ(app->Collaborators.size(), 1u);
  EXPECT_TRUE(app->Collaborators[0].HasRight("settings"));
  // A right must match as a whole; "setting" is just the start of "settings" and does not count.
  EXPECT_FALSE(app->Collaborators[0].HasRight("setting"));

  // An empty list of rights is a legal answer, not an error.
  server_->On("GET", "/api/v2/applications/app1/rights", Reply::JSON("[]"));
  auto rights = account_->AppRights("app1");
  ASSERT_TRUE(rights.ok());
  EXPECT_TRUE(rights->empty());

  // White space around and inside the empty array must not be taken for an element.
  for (const char* body : {"[]", " [ ] "}) {
    SCOPED_TRACE(body);
    server_->On("GET", "/api/v2/applications", Reply::JSON(body));
    auto stream = account_->StreamApplications();
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(stream->Next().error(), ErrEOF());
    // The end of a stream is lasting: asking again gives the same ErrEOF. Close then reports no
    // error.
    EXPECT_EQ(stream->Next().error(), ErrEOF());
    EXPECT_FALSE(stream->Close());
  }
  // Stream elements are decoded, not validated.
  server_->On("GET", "/api/v2/applications", Reply::JSON(R"([{"id":"a","name":"A"},{"id":"b"}])"));
  // The second element has no name, for which ListApplications would refuse the whole answer; the
  // stream hands it out. Callers of a stream have to check the fields they need.
  auto stream = account_->StreamApplications();
  ASSERT_TRUE(stream.ok());
  std::vector<std::string> ids;
  // The loop stops at whatever error comes first, not just at the end, so the comparison of ids is
  // what proves that both elements were read.
  for (auto next = stream->Next(); next.ok(); next = stream->Next()) ids.push_back(next->ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(stream->Close());

  // An object where an array is expected fails when the stream is opened, before the first Next.
  server_->On("GET", "/api/v2/applications", Reply::JSON(R"({"id":"a"})"));
  EXPECT_TRUE(account_->StreamApplications().error());
}

TEST_F(OperationsTest, ReadsGatewaysWithTheirLocationAndToken) {
  struct Row {
    const char* location;
    // Whether the optional location has a value at all, which is separate from the location being
    // Empty.
    bool present;
    Location want;
  };
  // false means a location that is there but empty, while null leaves the optional unset. With a
  // longitude but no latitude the location counts as empty and 4.3 is thrown away.
  const Row rows[] = {
      {"false", true, Location{.Empty = true}},
      {"null", false, {}},
      {R"({"lng": 4.3})", true, Location{.Empty = true}},
      {R"({"lng": 4.3, "lat": 52.1})",
       true,
       Location{.Empty = false, .Longitude = 4.3, .Latitude = 52.1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    server_->On("GET",
                "/api/v2/gateways/gw1",
                Reply::JSON(std::string(R"({"id":"gw1","location":)") + row.location + "}"));
    auto gw = account_->FindGateway("gw1");
    ASSERT_TRUE(gw.ok()) << gw.error().Text();
    // ASSERT, because the comparison below dereferences the optional.
    ASSERT_EQ(gw->Location.has_value(), row.present);
    if (row.present) {
      EXPECT_EQ(*gw->Location, row.want);
    }
    EXPECT_FALSE(gw->Token.has_value());
  }
  // Of the two booleans only false has a meaning here; true is refused.
  server_->On("GET", "/api/v2/gateways/gw1", Reply::JSON(R"({"id":"gw1","location":true})"));
  EXPECT_TRUE(account_->FindGateway("gw1").error());

  // The key is "collaborator" in the singular for gateways, unlike "collaborators" for
  // applications. One text serves the single answer and the list, so differences in the result
  // come from the operation.
  const char* with_token =
      R"({"id":"gw1","collaborator":[{"username":"bob","rights":["r"]}],
          "token":{"access_token":"abc","expires_in":3600},"attributes":{"brand":"K"}})";
  server_->On("GET", "/api/v2/gateways/gw1", Reply::JSON(with_token));
  server_->On("GET", "/api/v2/gateways", Reply::JSON(std::string("[") + with_token + "]"));
  // The expiry is worked out from the clock during the call, so it cannot be compared exactly. It
  // must lie between this moment plus 3600 seconds and the moment after the call plus 3600
  // seconds.
  const auto before = std::chrono::system_clock::now();
  auto gw = account_->FindGateway("gw1");
  ASSERT_TRUE(gw.ok()) << gw.error().Text();
  ASSERT_TRUE(gw->Token.has_value());
  EXPECT_EQ(gw->Token->AccessToken, "abc");
  EXPECT_GE(gw->Token->Expiry, before + std::chrono::hours(1));
  EXPECT_LE(gw->Token->Expiry, std::chrono::system_clock::now() + std::chrono::hours(1));
  ASSERT_EQ(gw->Collaborators.size(), 1u);
  EXPECT_EQ(gw->Attributes.Brand, "K");

  auto list = account_->ListGateways();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  // ListGateways leaves the token out although the answer has one, while FindGateway and the
  // stream below keep it.
  EXPECT_FALSE((*list)[0].Token.has_value());
  auto stream = account_->StreamGateways();
  ASSERT_TRUE(stream.ok());
  auto first = stream->Next();
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->Token.has_value());
  EXPECT_EQ(stream->Next().error(), ErrEOF());
  EXPECT_FALSE(stream->Close());
}

// The current time is passed in, so the expiry can be compared exactly here.
TEST(GatewayToken, ExpiresAfterItsSecondsAndClampsAtTheClocksEnd) {
  const auto now = std::chrono::system_clock::now();
  const GatewayToken hour{.AccessToken = "t", .ExpiresIn = 3600};
  EXPECT_EQ(hour.ToToken(now).Expiry, now + std::chrono::seconds(3600));
  EXPECT_EQ(hour.ToToken(now).AccessToken, "t");
  // UINT64_MAX seconds do not fit the clock. Cast to a signed number they would be -1 and give a
  // token that expired a second ago; the result must be the latest time point instead.
  const GatewayToken forever{.AccessToken = "t", .ExpiresIn = UINT64_MAX};
  EXPECT_EQ(forever.ToToken(now).Expiry, std::chrono::system_clock::time_point::max());
}

TEST_F(OperationsTest, FrequencyPlansAreNamedByTheirKeys) {
  // The name inside the object differs from its key on purpose: the key must win, or the two could
  // not be told apart.
  server_->On("GET",
              "/api/v2/frequency-plans",
              Reply::JSON(R"({"EU_863_870":{"name":"US_902_928","description":"Europe",
                  "url":"https://example.invalid/eu.yml"}})"));
  auto plans = account_->FrequencyPlans();
  ASSERT_TRUE(plans.ok()) << plans.error().Text();
  ASSERT_EQ(plans->size(), 1u);
  const FrequencyPlan& eu = plans->at("EU_863_870");
  EXPECT_EQ(eu.Name, "EU_863_870");
  EXPECT_EQ(eu.Description, "Europe");
  EXPECT_EQ(eu.URL, "https://example.invalid/eu.yml");
}

TEST_F(OperationsTest, UserOperationsWrapTheServersError) {
  // The 401 is the HTTP status, and the body has the error text that ends up behind the
  // operation's own prefix.
  server_->On("PATCH",
              "/api/v2/users/me",
              Reply::JSON(R"({"code":401,"error":"old password is wrong"})", 401));
  Error err = account_->EditPassword("old", "new");
  EXPECT_EQ(err.Text(), "Could not change password: old password is wrong");
  // The HTTP error can still be found below the added prefix, so callers can act on the status
  // code instead of the text.
  auto http = util::AsHTTPError(err);
  ASSERT_TRUE(http.has_value());
  EXPECT_EQ(http->Code, 401);

  // GET has no scripted answer in this test, so the call fails with whatever the server says to
  // that. Only the operation's prefix is compared.
  EXPECT_THAT(account_->Profile().error().Text(), HasSubstr("Could not get user profile: "));
  // Same route as EditPassword, so the scripted 401 answers a second time; just the prefix
  // changes.
  EXPECT_EQ(account_->EditProfile({}).Text(), "Could not update profile: old password is wrong");
  // Status 410 has a fixed text of its own, which does not need a message in the body.
  server_->On("POST", "/api/v2/users", Reply::JSON("", 410));
  EXPECT_EQ(account_->RegisterUser("u", "e", "p").Text(),
            "Could not register user: API deprecated by Vornakel account server, please update "
            "your client");
}

// The order matters: the call that must fail comes first and shows that the certificate is
// checked, and only then is the CA added. With the CA in place from the start, a client that
// accepts every certificate would pass as well.
TEST(AccountTLS, SendsOverTLSToATrustedServer) {
  auto server = AccountServer::Start({.tls = true});
  ASSERT_TRUE(server.ok()) << server.error().Text();
  (*server)->On("GET", "/api/v2/applications/app1", Reply::JSON(kApp));
  auto account = Account::New((*server)->Address());
  account->WithLogger(log::Noop());
  EXPECT_TRUE(account->FindApplication("app1").error()) << "the test CA is not a system root";
  // The transport is swapped on an account that has already been used, and the next call goes
  // through the new one.
  account->WithTransport(util::Transport::New({.ca_pem = (*server)->CA()}));
  auto app = account->FindApplication("app1");
  ASSERT_TRUE(app.ok()) << app.error().Text();
  EXPECT_EQ(app->Name, "App One");
}

}  // namespace
}  // namespace trevalon::account
