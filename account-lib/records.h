// The records that the account server sends and receives: applications and collaborators,
// components, frequency plans, gateways with their location, attributes, edits and token, and the
// user's profile. Each lists its JSON fields once (core/json_fields.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/access_key.h"
#include "core/eui.h"
#include "core/json_fields.h"
#include "core/json_time.h"

namespace trevalon::account {

// A user's rights on an application or gateway.
struct Collaborator {
  static constexpr std::string_view kRecord = "Collaborator";
  static std::span<const core::json::Field<Collaborator>> JSONFields();

  std::string Username;             // "username", required
  std::vector<core::Right> Rights;  // "rights", required

  // Whether Rights holds exactly that right.
  bool HasRight(const core::Right& right) const;
};

struct Application {
  static constexpr std::string_view kRecord = "Application";
  static std::span<const core::json::Field<Application>> JSONFields();

  std::string ID;                           // "id", required
  std::string Name;                         // "name", required
  std::vector<core::AppEUI> EUIs;           // "euis", left out when empty
  std::vector<core::AccessKey> AccessKeys;  // "access_keys", left out when empty
  core::JSONTime Created;                   // "created"
  std::vector<Collaborator> Collaborators;  // "collaborators", left out when empty
};

// A network component (broker, router or handler).
struct Component {
  static constexpr std::string_view kRecord = "Component";
  static std::span<const core::json::Field<Component>> JSONFields();

  std::string Type;        // "type"
  std::string ID;          // "id"
  core::JSONTime Created;  // "created"
};

struct FrequencyPlan {
  static constexpr std::string_view kRecord = "FrequencyPlan";
  static std::span<const core::json::Field<FrequencyPlan>> JSONFields();

  std::string Name;         // "name"
  std::string Description;  // "description"
  std::string URL;          // "url"
};

// A gateway's position. JSON: false when no position is known, else {"lng":..,"lat":..}; reading
// false or null gives an empty location, an object a known one only with both keys.
struct Location {
  bool Empty = false;
  double Longitude = 0;
  double Latitude = 0;

  friend bool operator==(const Location&, const Location&) = default;
};
void WriteValue(core::json::Writer& w, const Location& location);
[[nodiscard]] Error ReadValue(core::json::JSONReader& in,
                              Location& location,
                              const core::json::Target& t);

// A text naming where a gateway is placed ("indoor", "outdoor").
using Placement = std::string;

// All six texts are always written; as a member of an edit it is left out when all are empty.
struct GatewayAttributes {
  static constexpr std::string_view kRecord = "GatewayAttributes";
  static std::span<const core::json::Field<GatewayAttributes>> JSONFields();

  std::string Brand;             // "brand"
  std::string Model;             // "model"
  account::Placement Placement;  // "placement"
  std::string AntennaType;       // "antenna_type"
  std::string AntennaModel;      // "antenna_model"
  std::string Description;       // "description"

  bool IsEmptyJSON() const {
    return Brand.empty() && Model.empty() && Placement.empty() && AntennaType.empty() &&
           AntennaModel.empty() && Description.empty();
  }
};

// An OAuth 2.0 token: the access token and when it expires.
struct Token {
  std::string AccessToken;
  std::string TokenType;
  std::string RefreshToken;
  std::chrono::system_clock::time_point Expiry;
};

// A gateway's token as the server sends it: valid for ExpiresIn seconds from the answer.
struct GatewayToken {
  static constexpr std::string_view kRecord = "gatewayToken";
  static std::span<const core::json::Field<GatewayToken>> JSONFields();

  std::string AccessToken;      // "access_token"
  std::uint64_t ExpiresIn = 0;  // "expires_in"

  // The token expiring at now + ExpiresIn seconds, clamped to the latest time the clock holds.
  Token ToToken(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;
};

struct Gateway {
  static constexpr std::string_view kRecord = "Gateway";
  static std::span<const core::json::Field<Gateway>> JSONFields();

  std::string ID;                             // "id", required
  bool Activated = false;                     // "activated"
  std::string FrequencyPlan;                  // "frequency_plan": the plan's ID
  std::string FrequencyPlanURL;               // "frequency_plan_url"
  std::vector<core::Right> PublicRights;      // "public_rights"
  bool LocationPublic = false;                // "location_public"
  bool StatusPublic = false;                  // "status_public"
  bool AutoUpdate = false;                    // "auto_update"
  std::optional<account::Location> Location;  // "location"; null leaves it absent
  double Altitude = 0;                        // "altitude"
  std::vector<Collaborator> Collaborators;    // "collaborator" (singular)
  std::string Key;                            // "key"
  std::optional<GatewayToken> token;          // "token", as the server sent it
  std::optional<account::Token> Token;        // derived from token; not read from JSON
  GatewayAttributes Attributes;               // "attributes"
  std::string Router;                         // "router"
};

// The body of a gateway edit: every empty field is left out (a false AutoUpdate is sent when
// present, a zero Altitude never).
struct GatewayEdits {
  static constexpr std::string_view kRecord = "GatewayEdits";
  static std::span<const core::json::Field<GatewayEdits>> JSONFields();

  std::string Owner;                          // "owner"
  std::vector<core::Right> PublicRights;      // "public_rights"
  std::string FrequencyPlan;                  // "frequency_plan"
  std::optional<bool> AutoUpdate;             // "auto_update"
  std::optional<account::Location> Location;  // "location"
  double Altitude = 0;                        // "altitude"
  GatewayAttributes Attributes;               // "attributes"
  std::string Router;                         // "router"
};

struct Name {
  static constexpr std::string_view kRecord = "Name";
  static std::span<const core::json::Field<Name>> JSONFields();

  std::string First;  // "first"
  std::string Last;   // "last"

  // The first name, one blank and the last name.
  std::string String() const { return First + " " + Last; }
};

struct Profile {
  static constexpr std::string_view kRecord = "Profile";
  static std::span<const core::json::Field<Profile>> JSONFields();

  std::string Username;               // "username"
  std::string Email;                  // "email"
  std::optional<account::Name> Name;  // "name"
};

}  // namespace trevalon::account
