/*
 * Implements the application operations as single requests below /api/v2/applications. Each picks
 * a strategy, builds an escaped path and hands over a request body and a variable for the answer
 * where it needs them; the first error is returned unchanged and ends the operation. Operations on
 * one application ask auth_ for the scope of that application, the plain list asks for
 * scope::kApps, and creating and streaming use auth_ as it is.
 */
#include "account-lib/account/account.h"
#include "account-lib/account/bodies.h"
#include "account-lib/scope/scope.h"
#include "account-lib/util/url.h"

namespace trevalon::account {
namespace {

// Escaping keeps the ID one path segment, so a slash inside it cannot lead to another resource.
// The ID "my-app" gives "/api/v2/applications/my-app", to which callers append further parts such
// as "/rights".
std::string AppPath(std::string_view app_id) {
  return "/api/v2/applications/" + util::EscapeSegment(app_id);
}

}  // namespace

Result<std::vector<Application>> Account::ListApplications() const {
  std::vector<Application> apps;
  if (auto err = get(auth_->WithScope(scope::kApps), "/api/v2/applications", apps); err) {
    return err;
  }
  return apps;
}

// Ownership moves along a chain: the opened body goes into the array reader and the reader into
// the returned stream. An error in opening either is returned here, while errors in the elements
// show up later, from the stream's Next.
Result<ApplicationStream> Account::StreamApplications() const {
  auto body = gets(auth_, "/api/v2/applications");
  if (!body.ok()) return body.error();
  auto reader = util::ArrayReader::Open(std::move(*body));
  if (!reader.ok()) return reader.error();
  return ApplicationStream(std::move(*reader));
}

Result<Application> Account::FindApplication(std::string_view app_id) const {
  Application app;
  if (auto err = get(auth_->WithScope(scope::App(app_id)), AppPath(app_id), app); err) return err;
  return app;
}

// The result is decoded from the server's answer and is not a copy of the arguments.
Result<Application> Account::CreateApplication(
    std::string_view app_id,
    std::string_view name,
    std::optional<std::vector<core::AppEUI>> euis) const {
  const internal::CreateApplicationReq req{
      .Name = std::string(name), .AppID = std::string(app_id), .EUIs = std::move(euis)};
  Application app;
  if (auto err = post(auth_, "/api/v2/applications", req, app); err) return err;
  return app;
}

Error Account::DeleteApplication(std::string_view app_id) const {
  return del(auth_->WithScope(scope::App(app_id)), AppPath(app_id));
}

// The username is escaped on its own, since the slashes around "collaborators" must stay
// separators. The empty last argument means that no answer is decoded.
Error Account::Grant(std::string_view app_id,
                     std::string_view username,
                     std::optional<std::vector<core::Right>> rights) const {
  const internal::GrantReq req{.Rights = std::move(rights)};
  return put(auth_->WithScope(scope::App(app_id)),
             AppPath(app_id) + "/collaborators/" + util::EscapeSegment(username),
             req,
             {});
}

Error Account::Retract(std::string_view app_id, std::string_view username) const {
  return del(auth_->WithScope(scope::App(app_id)),
             AppPath(app_id) + "/collaborators/" + util::EscapeSegment(username));
}

Result<core::AccessKey> Account::AddAccessKey(std::string_view app_id,
                                              std::string_view key_name,
                                              std::vector<core::Right> rights) const {
  const internal::AddAccessKeyReq req{.Name = std::string(key_name), .Rights = std::move(rights)};
  // Filled from the answer, so the caller gets the key as the server made it, not just the name
  // and rights that were sent.
  core::AccessKey key;
  if (auto err =
          post(auth_->WithScope(scope::App(app_id)), AppPath(app_id) + "/access-keys", req, key);
      err) {
    return err;
  }
  return key;
}

Error Account::RemoveAccessKey(std::string_view app_id, std::string_view key_name) const {
  return del(auth_->WithScope(scope::App(app_id)),
             AppPath(app_id) + "/access-keys/" + util::EscapeSegment(key_name));
}

Error Account::ChangeName(std::string_view app_id, std::string_view name) const {
  const internal::EditAppReq req{.Name = std::string(name)};
  return patch(auth_->WithScope(scope::App(app_id)), AppPath(app_id), req, {});
}

// The EUI travels in the path in its text form, so both the body and the target are empty.
Error Account::AddEUI(std::string_view app_id, const core::AppEUI& eui) const {
  return put(auth_->WithScope(scope::App(app_id)),
             AppPath(app_id) + "/euis/" + util::EscapeSegment(eui.String()),
             {},
             {});
}

// Posts to the bare "/euis" path with no body, leaving the choice of EUI to the server; AddEUI
// instead names the EUI in the path.
Result<core::AppEUI> Account::GenerateEUI(std::string_view app_id) const {
  internal::GenEUIRes res;
  if (auto err = post(auth_->WithScope(scope::App(app_id)), AppPath(app_id) + "/euis", {}, res);
      err) {
    return err;
  }
  return res.EUI;
}

Error Account::RemoveEUI(std::string_view app_id, const core::AppEUI& eui) const {
  return del(auth_->WithScope(scope::App(app_id)),
             AppPath(app_id) + "/euis/" + util::EscapeSegment(eui.String()));
}

Result<std::vector<core::Right>> Account::AppRights(std::string_view app_id) const {
  std::vector<core::Right> rights;
  if (auto err = get(auth_->WithScope(scope::App(app_id)), AppPath(app_id) + "/rights", rights);
      err) {
    return err;
  }
  return rights;
}

}  // namespace trevalon::account
