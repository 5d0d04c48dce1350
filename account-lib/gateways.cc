/*
 * Sends the gateway operations of Account to the server, with GatewayPath() and a gateway scope
 * for calls about one existing gateway. Reads fill a local through send() and return it if there
 * was no error; StreamGateways() instead hands the open answer to a reader. The Change methods,
 * TransferOwnership() and SetPublicRights() each fill one member of a GatewayEdits and go through
 * EditGateway(), so its path, scope and method hold for them all.
 */
#include "account-lib/account.h"
#include "account-lib/bodies.h"
#include "account-lib/scope/scope.h"
#include "account-lib/util/url.h"

namespace trevalon::account {
namespace {

// The ID is escaped here and fixed suffixes are added by the callers; usernames added after it are
// escaped where they are appended.
std::string GatewayPath(std::string_view gateway_id) {
  return "/api/v2/gateways/" + util::EscapeSegment(gateway_id);
}

}  // namespace

Result<std::vector<Gateway>> Account::ListGateways() const {
  std::vector<Gateway> gateways;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = "/api/v2/gateways",
                                 .strategy = auth_,
                                 .body = {},
                                 .target = gateways}));
  return gateways;
}

Result<GatewayStream> Account::StreamGateways() const {
  // open() leaves the answer undecoded, so the target is empty. A failure to open the request or
  // to start reading the array is returned here; elements are read later through the stream.
  TREVALON_ASSIGN_OR_RETURN(auto body,
                            open({.method = "GET",
                                  .path = "/api/v2/gateways",
                                  .strategy = auth_,
                                  .body = {},
                                  .target = {}}));
  TREVALON_ASSIGN_OR_RETURN(auto reader, util::ArrayReader::Open(std::move(body)));
  return GatewayStream(std::move(reader));
}

Result<Gateway> Account::FindGateway(std::string_view gateway_id) const {
  Gateway gateway;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = GatewayPath(gateway_id),
                                 .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
                                 .body = {},
                                 .target = gateway}));
  // The token arrives in its wire form in token and is converted into Token for callers. When the
  // answer has none, Token keeps its default.
  if (gateway.token) gateway.Token = gateway.token->ToToken();
  return gateway;
}

Result<Gateway> Account::RegisterGateway(std::string_view gateway_id,
                                         std::string_view frequency_plan,
                                         std::optional<Location> location) const {
  // Both checks come before the request, so a missing ID or plan costs no call to the server. With
  // both empty, the error names the ID.
  if (gateway_id.empty()) return Error::New("Cannot create gateway: no ID given");
  if (frequency_plan.empty()) return Error::New("Cannot create gateway: no FrequencyPlan given");
  // Empty attributes and router are left out of the body, and so is the location when the caller
  // gave none.
  const internal::RegisterGatewayReq req{.ID = std::string(gateway_id),
                                         .FrequencyPlan = std::string(frequency_plan),
                                         .Location = location,
                                         .Attributes = {},
                                         .Router = {}};
  Gateway gateway;
  TREVALON_RETURN_IF_ERROR(send({.method = "POST",
                                 .path = "/api/v2/gateways",
                                 .strategy = auth_,
                                 .body = req,
                                 .target = gateway}));
  return gateway;
}

Result<Token> Account::GetGatewayToken(std::string_view gateway_id) const {
  GatewayToken token;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = GatewayPath(gateway_id) + "/token",
                                 .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
                                 .body = {},
                                 .target = token}));
  // Decodes the wire form first and converts it as FindGateway() does, so both give callers the
  // same Token type.
  return token.ToToken();
}

Error Account::DeleteGateway(std::string_view gateway_id) const {
  return send({.method = "DELETE",
               .path = GatewayPath(gateway_id),
               .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
               .body = {},
               .target = {}});
}

Error Account::GrantGatewayRights(std::string_view gateway_id,
                                  std::string_view username,
                                  std::optional<std::vector<core::Right>> rights) const {
  // A nullopt is written as a null "rights", which is not the same as an empty list.
  const internal::GrantReq req{.Rights = std::move(rights)};
  return send({.method = "PUT",
               .path = GatewayPath(gateway_id) + "/collaborators/" + util::EscapeSegment(username),
               .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
               .body = req,
               .target = {}});
}

Error Account::RetractGatewayRights(std::string_view gateway_id, std::string_view username) const {
  // Names the collaborator by the same path as GrantGatewayRights(), which is what ties the two
  // calls together.
  return send({.method = "DELETE",
               .path = GatewayPath(gateway_id) + "/collaborators/" + util::EscapeSegment(username),
               .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
               .body = {},
               .target = {}});
}

// Sends the edits as the PATCH body without checking them; values from the setters below reach the
// server as given.
Error Account::EditGateway(std::string_view gateway_id, const GatewayEdits& edits) const {
  return send({.method = "PATCH",
               .path = GatewayPath(gateway_id),
               .strategy = auth_->WithScope(scope::Gateway(gateway_id)),
               .body = edits,
               .target = {}});
}

Error Account::TransferOwnership(std::string_view gateway_id, std::string_view username) const {
  GatewayEdits edits;
  // The new owner is an ordinary edit in the body, so the request is still made under the
  // gateway's scope.
  edits.Owner = std::string(username);
  return EditGateway(gateway_id, edits);
}

Error Account::SetPublicRights(std::string_view gateway_id, std::vector<core::Right> rights) const {
  GatewayEdits edits;
  // The list is set as a whole, so the caller passes the complete set of rights and not just the
  // ones to add.
  edits.PublicRights = std::move(rights);
  return EditGateway(gateway_id, edits);
}

Error Account::ChangeFrequencyPlan(std::string_view gateway_id, std::string_view plan_id) const {
  GatewayEdits edits;
  edits.FrequencyPlan = std::string(plan_id);
  return EditGateway(gateway_id, edits);
}

Error Account::ChangeLocation(std::string_view gateway_id,
                              double latitude,
                              double longitude) const {
  GatewayEdits edits;
  // The parameters come latitude first while the record lists longitude first, so the members are
  // set by name. ChangeLocation(id, 52.4, 4.9) gives Latitude 52.4 and Longitude 4.9. Empty is set
  // to false to mark the location as given.
  edits.Location = Location{.Empty = false, .Longitude = longitude, .Latitude = latitude};
  return EditGateway(gateway_id, edits);
}

Error Account::ChangeAltitude(std::string_view gateway_id, double altitude) const {
  GatewayEdits edits;
  // Altitude is an edit of its own, apart from Location, so changing one does not set the other.
  edits.Altitude = altitude;
  return EditGateway(gateway_id, edits);
}

Error Account::ChangeRouter(std::string_view gateway_id, std::string_view router) const {
  GatewayEdits edits;
  edits.Router = std::string(router);
  return EditGateway(gateway_id, edits);
}

}  // namespace trevalon::account
