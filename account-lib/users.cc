/*
 * Registers a user and reads or edits the caller's own profile and password, each through one call
 * to send. Registration goes out under the public strategy, since there is no account to
 * authenticate yet, and the other calls use auth_. Each failure is wrapped with a text that names
 * the operation.
 */
#include "account-lib/account.h"
#include "account-lib/bodies.h"

namespace trevalon::account {

Error Account::RegisterUser(std::string_view username,
                            std::string_view email,
                            std::string_view password) const {
  const internal::RegisterUserReq req{.Username = std::string(username),
                                      .Email = std::string(email),
                                      .Password = std::string(password)};
  return Error::Wrap(send({.method = "POST",
                           .path = "/api/v2/users",
                           .strategy = auth::Public(),
                           .body = req,
                           .target = {}}),
                     "Could not register user");
}

Result<account::Profile> Account::Profile() const {
  account::Profile profile;
  // send decodes the answer straight into profile, so on failure a partly filled profile is
  // dropped and only the error is returned.
  if (auto err = send({.method = "GET",
                       .path = "/api/v2/users/me",
                       .strategy = auth_,
                       .body = {},
                       .target = profile});
      err) {
    return Error::Wrap(err, "Could not get user profile");
  }
  return profile;
}

Error Account::EditProfile(const account::Profile& profile) const {
  // Only these three members are copied into the body; a change to anything else in the profile
  // does not reach the server.
  const internal::EditProfileReq req{
      .Username = profile.Username, .Email = profile.Email, .Name = profile.Name};
  return Error::Wrap(send({.method = "PATCH",
                           .path = "/api/v2/users/me",
                           .strategy = auth_,
                           .body = req,
                           .target = {}}),
                     "Could not update profile");
}

Error Account::EditPassword(std::string_view old_password, std::string_view new_password) const {
  // EditProfile uses the same method and path, so the body alone makes this a password change.
  const internal::EditPasswordReq req{.OldPassword = std::string(old_password),
                                      .Password = std::string(new_password)};
  return Error::Wrap(send({.method = "PATCH",
                           .path = "/api/v2/users/me",
                           .strategy = auth_,
                           .body = req,
                           .target = {}}),
                     "Could not change password");
}

}  // namespace trevalon::account
