/*
 * Looks up, creates and fetches tokens for network components, and reads the frequency plans. A
 * component type is first turned into its path segment, so an unknown type fails before a request
 * is sent. The broker, router and handler methods only fix the type and forward to the general
 * ones.
 */
#include <fmt/format.h>

#include "account-lib/account.h"
#include "account-lib/bodies.h"
#include "account-lib/scope/scope.h"
#include "account-lib/util/url.h"

namespace trevalon::account {
namespace {

// The path segment of a component type.
Result<std::string> Plural(std::string_view type) {
  // The match is exact and case-sensitive: "broker" gives "brokers", while "Broker" and "brokers"
  // both end in the error below.
  if (type == "broker") return std::string("brokers");
  if (type == "router") return std::string("routers");
  if (type == "handler") return std::string("handlers");
  return Error::New(fmt::format("Invalid component type `{}`", type));
}

Result<std::string> ComponentPath(std::string_view type, std::string_view id) {
  // The type needs no escaping because Plural() returns only fixed words; the ID is the caller's
  // and does. Type "router" with ID "r1" gives "/api/v2/components/routers/r1".
  TREVALON_ASSIGN_OR_RETURN(auto plural, Plural(type));
  return "/api/v2/components/" + plural + "/" + util::EscapeSegment(id);
}

}  // namespace

Result<std::vector<Component>> Account::ListComponents() const {
  std::vector<Component> components;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = "/api/v2/components",
                                 .strategy = auth_,
                                 .body = {},
                                 .target = components}));
  return components;
}

Result<Component> Account::FindComponent(std::string_view type, std::string_view id) const {
  TREVALON_ASSIGN_OR_RETURN(auto path, ComponentPath(type, id));
  Component component;
  // The scope is built from the ID alone; the type shows only in the path.
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = path,
                                 .strategy = auth_->WithScope(scope::Component(id)),
                                 .body = {},
                                 .target = component}));
  return component;
}

Error Account::CreateComponent(std::string_view type, std::string_view id) const {
  // Uses Plural() rather than ComponentPath() because the ID of a new component goes in the body,
  // not in the path.
  TREVALON_ASSIGN_OR_RETURN(auto plural, Plural(type));
  const internal::CreateComponentReq req{.ID = std::string(id)};
  return send({.method = "POST",
               .path = "/api/v2/components/" + plural,
               .strategy = auth_,
               .body = req,
               .target = {}});
}

Result<std::string> Account::ComponentToken(std::string_view type, std::string_view id) const {
  TREVALON_ASSIGN_OR_RETURN(auto path, ComponentPath(type, id));
  internal::ComponentTokenRes res;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = path + "/token",
                                 .strategy = auth_->WithScope(scope::Component(id)),
                                 .body = {},
                                 .target = res}));
  // Only the token string is returned; the expiry that came with it is dropped, so callers cannot
  // learn it from here.
  return res.Token;
}

Result<Component> Account::FindBroker(std::string_view id) const {
  return FindComponent("broker", id);
}
Result<Component> Account::FindRouter(std::string_view id) const {
  return FindComponent("router", id);
}
Result<Component> Account::FindHandler(std::string_view id) const {
  return FindComponent("handler", id);
}
Error Account::CreateBroker(std::string_view id) const { return CreateComponent("broker", id); }
Error Account::CreateRouter(std::string_view id) const { return CreateComponent("router", id); }
Error Account::CreateHandler(std::string_view id) const { return CreateComponent("handler", id); }
Result<std::string> Account::BrokerToken(std::string_view id) const {
  return ComponentToken("broker", id);
}
Result<std::string> Account::RouterToken(std::string_view id) const {
  return ComponentToken("router", id);
}
Result<std::string> Account::HandlerToken(std::string_view id) const {
  return ComponentToken("handler", id);
}

Result<std::map<std::string, FrequencyPlan>> Account::FrequencyPlans() const {
  std::map<std::string, FrequencyPlan> plans;
  // Sent with the public strategy instead of auth_, so the account's own credentials are not used
  // for this request.
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = "/api/v2/frequency-plans",
                                 .strategy = auth::Public(),
                                 .body = {},
                                 .target = plans}));
  // The answer is a map from plan ID to plan. Copying the key into Name lets a plan be identified
  // once it is taken out of the map.
  for (auto& [id, plan] : plans) plan.Name = id;
  return plans;
}

}  // namespace trevalon::account
