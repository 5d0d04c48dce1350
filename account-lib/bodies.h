// The request and answer bodies that only the account client's operations use.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account-lib/records.h"
#include "core/json_fields.h"

namespace trevalon::account::internal {

struct CreateApplicationReq {
  static constexpr std::string_view kRecord = "createApplicationReq";
  static std::span<const core::json::Field<CreateApplicationReq>> JSONFields();

  std::string Name;                               // "name", required
  std::string AppID;                              // "id", required
  std::optional<std::vector<core::AppEUI>> EUIs;  // "euis": null when no list was given
};

struct EditAppReq {
  static constexpr std::string_view kRecord = "editAppReq";
  static std::span<const core::json::Field<EditAppReq>> JSONFields();

  std::string Name;  // "name", left out when empty
};

struct GrantReq {
  static constexpr std::string_view kRecord = "grantReq";
  static std::span<const core::json::Field<GrantReq>> JSONFields();

  std::optional<std::vector<core::Right>> Rights;  // "rights": null when no list was given
};

struct AddAccessKeyReq {
  static constexpr std::string_view kRecord = "addAccessKeyReq";
  static std::span<const core::json::Field<AddAccessKeyReq>> JSONFields();

  std::string Name;                 // "name", required
  std::vector<core::Right> Rights;  // "rights", required
};

struct GenEUIRes {
  static constexpr std::string_view kRecord = "genEUIRes";
  static std::span<const core::json::Field<GenEUIRes>> JSONFields();

  core::AppEUI EUI;  // "eui"
};

struct CreateComponentReq {
  static constexpr std::string_view kRecord = "createComponentReq";
  static std::span<const core::json::Field<CreateComponentReq>> JSONFields();

  std::string ID;  // "id", required
};

struct ComponentTokenRes {
  static constexpr std::string_view kRecord = "componentTokenRes";
  static std::span<const core::json::Field<ComponentTokenRes>> JSONFields();

  std::string Token;       // "token"
  core::JSONTime Expires;  // "expires"
};

struct RegisterGatewayReq {
  static constexpr std::string_view kRecord = "registerGatewayReq";
  static std::span<const core::json::Field<RegisterGatewayReq>> JSONFields();

  std::string ID;                                    // "id"
  std::string FrequencyPlan;                         // "frequency_plan"
  std::optional<account::Location> Location;         // "location", left out when absent
  std::map<std::string, nlohmann::json> Attributes;  // "attributes", left out when empty
  std::string Router;                                // "router", left out when empty
};

struct RegisterUserReq {
  static constexpr std::string_view kRecord = "registerUserReq";
  static std::span<const core::json::Field<RegisterUserReq>> JSONFields();

  std::string Username;  // "username", left out when empty
  std::string Email;     // "email"
  std::string Password;  // "password"
};

struct EditProfileReq {
  static constexpr std::string_view kRecord = "editProfileReq";
  static std::span<const core::json::Field<EditProfileReq>> JSONFields();

  std::string Username;               // "username", left out when empty
  std::string Email;                  // "email", left out when empty
  std::optional<account::Name> Name;  // "name", left out when absent
};

struct EditPasswordReq {
  static constexpr std::string_view kRecord = "editPasswordReq";
  static std::span<const core::json::Field<EditPasswordReq>> JSONFields();

  std::string OldPassword;  // "old_password"
  std::string Password;     // "password"
};

}  // namespace trevalon::account::internal
