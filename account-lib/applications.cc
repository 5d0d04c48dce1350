/*
 * Builds one request per call for the account server's application endpoints and passes its
 * method, path, credentials, body and answer target to send(), or to open() for the stream. Calls
 * about one existing application take their path from AppPath() and narrow auth_ to that
 * application's scope. Operations that return a value give send() a local as the target and hand
 * it back only when send() reports no error. The methods keep nothing between calls; what they
 * share is the auth_ strategy.
 */
#include "account-lib/account.h"
#include "account-lib/bodies.h"
#include "account-lib/scope/scope.h"
#include "account-lib/util/url.h"

namespace trevalon::account {
namespace {

// Escapes the ID here, so callers append only their own suffix, such as "/euis". A suffix that
// holds a caller's value needs its own EscapeSegment(), as the username in Grant() has.
std::string AppPath(std::string_view app_id) {
  return "/api/v2/applications/" + util::EscapeSegment(app_id);
}

}  // namespace

Result<std::vector<Application>> Account::ListApplications() const {
  std::vector<Application> apps;
  // An error returns at once, so the caller gets either the list or the error and not a partly
  // filled vector.
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = "/api/v2/applications",
                                 .strategy = auth_->WithScope(scope::kApps),
                                 .body = {},
                                 .target = apps}));
  return apps;
}

Result<ApplicationStream> Account::StreamApplications() const {
  // Reads the same endpoint as ListApplications(), but takes the open body instead of a decoded
  // list: the target stays empty because the reader decodes the answer later.
  TREVALON_ASSIGN_OR_RETURN(auto body,
                            open({.method = "GET",
                                  .path = "/api/v2/applications",
                                  .strategy = auth_,
                                  .body = {},
                                  .target = {}}));
  // The body moves into the reader and the reader into the returned stream, so the caller ends up
  // owning the open answer.
  TREVALON_ASSIGN_OR_RETURN(auto reader, util::ArrayReader::Open(std::move(body)));
  return ApplicationStream(std::move(reader));
}

Result<Application> Account::FindApplication(std::string_view app_id) const {
  Application app;
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = AppPath(app_id),
                                 .strategy = auth_->WithScope(scope::App(app_id)),
                                 .body = {},
                                 .target = app}));
  return app;
}

Result<Application> Account::CreateApplication(
    std::string_view app_id,
    std::string_view name,
    std::optional<std::vector<core::AppEUI>> euis) const {
  // The EUIs keep two cases apart: nullopt is written as null, while an empty vector is still a
  // list that was given.
  const internal::CreateApplicationReq req{
      .Name = std::string(name), .AppID = std::string(app_id), .EUIs = std::move(euis)};
  Application app;
  // The new ID travels in the body and the path is the collection's, so this call uses auth_ as it
  // is, without an application scope.
  TREVALON_RETURN_IF_ERROR(send({.method = "POST",
                                 .path = "/api/v2/applications",
                                 .strategy = auth_,
                                 .body = req,
                                 .target = app}));
  return app;
}

Error Account::DeleteApplication(std::string_view app_id) const {
  return send({.method = "DELETE",
               .path = AppPath(app_id),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = {},
               .target = {}});
}

Error Account::Grant(std::string_view app_id,
                     std::string_view username,
                     std::optional<std::vector<core::Right>> rights) const {
  // As with the EUIs of a new application, nullopt becomes a null "rights", which differs from
  // passing an empty list.
  const internal::GrantReq req{.Rights = std::move(rights)};
  // The collaborator is named by the path and the body carries only the rights; Retract()
  // addresses the same path with DELETE and no body.
  return send({.method = "PUT",
               .path = AppPath(app_id) + "/collaborators/" + util::EscapeSegment(username),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = req,
               .target = {}});
}

Error Account::Retract(std::string_view app_id, std::string_view username) const {
  return send({.method = "DELETE",
               .path = AppPath(app_id) + "/collaborators/" + util::EscapeSegment(username),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = {},
               .target = {}});
}

Result<core::AccessKey> Account::AddAccessKey(std::string_view app_id,
                                              std::string_view key_name,
                                              std::vector<core::Right> rights) const {
  // The rights are a plain vector here, so unlike in Grant() there is no "not given" case.
  const internal::AddAccessKeyReq req{.Name = std::string(key_name), .Rights = std::move(rights)};
  core::AccessKey key;
  TREVALON_RETURN_IF_ERROR(send({.method = "POST",
                                 .path = AppPath(app_id) + "/access-keys",
                                 .strategy = auth_->WithScope(scope::App(app_id)),
                                 .body = req,
                                 .target = key}));
  return key;
}

Error Account::RemoveAccessKey(std::string_view app_id, std::string_view key_name) const {
  // A key is removed by the name given to AddAccessKey(), not by the key itself. The name becomes
  // part of the path here, hence the escaping.
  return send({.method = "DELETE",
               .path = AppPath(app_id) + "/access-keys/" + util::EscapeSegment(key_name),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = {},
               .target = {}});
}

Error Account::ChangeName(std::string_view app_id, std::string_view name) const {
  // An empty name is left out of the body, so the PATCH then carries no name at all.
  const internal::EditAppReq req{.Name = std::string(name)};
  return send({.method = "PATCH",
               .path = AppPath(app_id),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = req,
               .target = {}});
}

Error Account::AddEUI(std::string_view app_id, const core::AppEUI& eui) const {
  // The EUI is sent as its String() form in the path, so no body is needed. RemoveEUI() must build
  // the same path to reach the same entry.
  return send({.method = "PUT",
               .path = AppPath(app_id) + "/euis/" + util::EscapeSegment(eui.String()),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = {},
               .target = {}});
}

Result<core::AppEUI> Account::GenerateEUI(std::string_view app_id) const {
  internal::GenEUIRes res;
  // Posts to the EUI collection without naming one; the EUI comes from the answer, in contrast to
  // AddEUI(), where the caller chooses it.
  TREVALON_RETURN_IF_ERROR(send({.method = "POST",
                                 .path = AppPath(app_id) + "/euis",
                                 .strategy = auth_->WithScope(scope::App(app_id)),
                                 .body = {},
                                 .target = res}));
  return res.EUI;
}

Error Account::RemoveEUI(std::string_view app_id, const core::AppEUI& eui) const {
  return send({.method = "DELETE",
               .path = AppPath(app_id) + "/euis/" + util::EscapeSegment(eui.String()),
               .strategy = auth_->WithScope(scope::App(app_id)),
               .body = {},
               .target = {}});
}

Result<std::vector<core::Right>> Account::AppRights(std::string_view app_id) const {
  std::vector<core::Right> rights;
  // The answer is decoded straight into the vector, without a wrapping record such as
  // GenerateEUI() uses.
  TREVALON_RETURN_IF_ERROR(send({.method = "GET",
                                 .path = AppPath(app_id) + "/rights",
                                 .strategy = auth_->WithScope(scope::App(app_id)),
                                 .body = {},
                                 .target = rights}));
  return rights;
}

}  // namespace trevalon::account
