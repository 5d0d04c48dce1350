/*
 * Describes how the records and request bodies map to JSON, and holds the conversions that a table
 * cannot express. A constexpr table lists a type's members with their JSON key, the names of the
 * member and its type and, where given, rules for omission and presence; JSONFields hands that
 * table out as a span. Location has a hand-written writer and reader instead, because it can be an
 * object or false, and GatewayToken turns a relative validity into a point in time.
 */
#include "account-lib/account/records.h"

#include <algorithm>
#include <limits>

#include "account-lib/account/bodies.h"

namespace trevalon::account {

using util::F;
using util::Field;
using util::Omit;
using util::Rule;

namespace {

using C = Collaborator;
// Rights is never omitted, so a collaborator without rights still has the key in its JSON.
constexpr Field<C> kCollaborator[] = {
    F<C, &C::Username>("username", "Username", "string", Omit::kNever, Rule::kRequired),
    F<C, &C::Rights>("rights", "Rights", "[]Right", Omit::kNever, Rule::kRequired),
};

using A = Application;
// ID and Name are required, while the three lists drop out of the JSON when they are empty.
// Created names no rule and takes the defaults of F.
constexpr Field<A> kApplication[] = {
    F<A, &A::ID>("id", "ID", "string", Omit::kNever, Rule::kRequired),
    F<A, &A::Name>("name", "Name", "string", Omit::kNever, Rule::kRequired),
    F<A, &A::EUIs>("euis", "EUIs", "[]AppEUI", Omit::kWhenEmpty),
    F<A, &A::AccessKeys>("access_keys", "AccessKeys", "[]AccessKey", Omit::kWhenEmpty),
    F<A, &A::Created>("created", "Created", "Time"),
    F<A, &A::Collaborators>("collaborators", "Collaborators", "[]Collaborator", Omit::kWhenEmpty),
};

using Co = Component;
constexpr Field<Co> kComponent[] = {
    F<Co, &Co::Type>("type", "Type", "string"),
    F<Co, &Co::ID>("id", "ID", "string"),
    F<Co, &Co::Created>("created", "Created", "Time"),
};

using FP = FrequencyPlan;
constexpr Field<FP> kFrequencyPlan[] = {
    F<FP, &FP::Name>("name", "Name", "string"),
    F<FP, &FP::Description>("description", "Description", "string"),
    F<FP, &FP::URL>("url", "URL", "string"),
};

using GA = GatewayAttributes;
constexpr Field<GA> kGatewayAttributes[] = {
    F<GA, &GA::Brand>("brand", "Brand", "string"),
    F<GA, &GA::Model>("model", "Model", "string"),
    F<GA, &GA::Placement>("placement", "Placement", "Placement"),
    F<GA, &GA::AntennaType>("antenna_type", "AntennaType", "string"),
    F<GA, &GA::AntennaModel>("antenna_model", "AntennaModel", "string"),
    F<GA, &GA::Description>("description", "Description", "string"),
};

using GT = GatewayToken;
// expires_in is a number of seconds, not a date; ToToken needs a starting time to make an expiry
// of it.
constexpr Field<GT> kGatewayToken[] = {
    F<GT, &GT::AccessToken>("access_token", "AccessToken", "string"),
    F<GT, &GT::ExpiresIn>("expires_in", "ExpiresIn", "uint64"),
};

using G = Gateway;
// The token row binds the lower-case member, which holds the token in its JSON form. The member
// Token has no row, so reading a gateway does not fill it; Stream::Next derives it from token
// afterwards.
constexpr Field<G> kGateway[] = {
    F<G, &G::ID>("id", "ID", "string", Omit::kNever, Rule::kRequired),
    F<G, &G::Activated>("activated", "Activated", "bool"),
    F<G, &G::FrequencyPlan>("frequency_plan", "FrequencyPlan", "string"),
    F<G, &G::FrequencyPlanURL>("frequency_plan_url", "FrequencyPlanURL", "string"),
    F<G, &G::PublicRights>("public_rights", "PublicRights", "[]Right"),
    F<G, &G::LocationPublic>("location_public", "LocationPublic", "bool"),
    F<G, &G::StatusPublic>("status_public", "StatusPublic", "bool"),
    F<G, &G::AutoUpdate>("auto_update", "AutoUpdate", "bool"),
    F<G, &G::Location>("location", "Location", "Location"),
    F<G, &G::Altitude>("altitude", "Altitude", "float64"),
    F<G, &G::Collaborators>("collaborator", "Collaborators", "[]Collaborator"),
    F<G, &G::Key>("key", "Key", "string"),
    F<G, &G::token>("token", "token", "gatewayToken"),
    F<G, &G::Attributes>("attributes", "Attributes", "GatewayAttributes"),
    F<G, &G::Router>("router", "Router", "string"),
};

using GE = GatewayEdits;
// All rows are omitted when empty, so the body of an edit names only the members that were filled
// in. A new row without that rule would put its key into edits that do not concern it.
constexpr Field<GE> kGatewayEdits[] = {
    F<GE, &GE::Owner>("owner", "Owner", "string", Omit::kWhenEmpty),
    F<GE, &GE::PublicRights>("public_rights", "PublicRights", "[]Right", Omit::kWhenEmpty),
    F<GE, &GE::FrequencyPlan>("frequency_plan", "FrequencyPlan", "string", Omit::kWhenEmpty),
    F<GE, &GE::AutoUpdate>("auto_update", "AutoUpdate", "bool", Omit::kWhenEmpty),
    F<GE, &GE::Location>("location", "Location", "Location", Omit::kWhenEmpty),
    F<GE, &GE::Altitude>("altitude", "Altitude", "float64", Omit::kWhenEmpty),
    F<GE, &GE::Attributes>("attributes", "Attributes", "GatewayAttributes", Omit::kWhenEmpty),
    F<GE, &GE::Router>("router", "Router", "string", Omit::kWhenEmpty),
};

using N = Name;
constexpr Field<N> kName[] = {
    F<N, &N::First>("first", "First", "string"),
    F<N, &N::Last>("last", "Last", "string"),
};

using P = Profile;
// Name is a record with a table of its own, which puts its parts one level down:
// {"name":{"first":"A","last":"B"}}.
constexpr Field<P> kProfile[] = {
    F<P, &P::Username>("username", "Username", "string"),
    F<P, &P::Email>("email", "Email", "string"),
    F<P, &P::Name>("name", "Name", "Name"),
};

}  // namespace

// The spans stay valid for the whole run, since the tables they point into have static storage.
std::span<const Field<Collaborator>> Collaborator::JSONFields() { return kCollaborator; }
std::span<const Field<Application>> Application::JSONFields() { return kApplication; }
std::span<const Field<Component>> Component::JSONFields() { return kComponent; }
std::span<const Field<FrequencyPlan>> FrequencyPlan::JSONFields() { return kFrequencyPlan; }
std::span<const Field<GatewayAttributes>> GatewayAttributes::JSONFields() {
  return kGatewayAttributes;
}
std::span<const Field<GatewayToken>> GatewayToken::JSONFields() { return kGatewayToken; }
std::span<const Field<Gateway>> Gateway::JSONFields() { return kGateway; }
std::span<const Field<GatewayEdits>> GatewayEdits::JSONFields() { return kGatewayEdits; }
std::span<const Field<Name>> Name::JSONFields() { return kName; }
std::span<const Field<Profile>> Profile::JSONFields() { return kProfile; }

// Compares for equality only: a right implied by another one is not found. An empty list gives
// false.
bool Collaborator::HasRight(const core::Right& right) const {
  return std::find(Rights.begin(), Rights.end(), right) != Rights.end();
}

// Adds ExpiresIn seconds to now: at 12:00:00 a validity of 3600 gives an Expiry of 13:00:00, and 0
// gives now itself. The time is a parameter, so the result depends on nothing but the token and
// the argument.
Token GatewayToken::ToToken(std::chrono::system_clock::time_point now) const {
  using Clock = std::chrono::system_clock;
  // The seconds left before the clock's end; a longer validity ends there instead of wrapping.
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  // This value stays when the validity reaches or passes the seconds left. With 100 left, 99 gives
  // now plus 99 seconds, but 100 already gives the maximum.
  Clock::time_point expiry = Clock::time_point::max();
  // The sign is tested before the cast, because a negative count would turn into a huge unsigned
  // number and let the sum overflow. Once past the test, ExpiresIn is below a value that fits
  // int64, so the narrowing cast keeps it intact.
  if (left.count() >= 0 && ExpiresIn < static_cast<std::uint64_t>(left.count())) {
    expiry = now + std::chrono::seconds(static_cast<std::int64_t>(ExpiresIn));
  }
  // The JSON form has neither a token type nor a refresh token, so both stay empty.
  return Token{.AccessToken = AccessToken, .TokenType = {}, .RefreshToken = {}, .Expiry = expiry};
}

// An empty location is written as false, a form that ReadValue accepts again. A known one with
// longitude 4.5 and latitude 52 becomes an object with "lng" 4.5 first and "lat" 52 second.
void WriteValue(util::Writer& w, const Location& location) {
  if (location.Empty) {
    w.Bool(false);
    return;
  }
  w.BeginObject();
  w.Key("lng");
  w.Float64(location.Longitude);
  w.Key("lat");
  w.Float64(location.Latitude);
  w.EndObject();
}

// Accepts null, false or an object; true and the other kinds are errors that name the target t. An
// object is collected in a local value and assigned at the end, so an error halfway through leaves
// location as it was.
Error ReadValue(util::JSONReader& in, Location& location, const util::Target& t) {
  using Kind = util::JSONReader::Kind;
  // Peek leaves the value in place, so the read call chosen by its kind still finds it.
  auto kind = in.Peek();
  if (!kind.ok()) return kind.error();
  if (*kind == Kind::kNull) {
    // Replaces the whole struct, so that old coordinates do not linger beside Empty.
    location = Location{.Empty = true};
    return in.ReadNull();
  }
  if (*kind == Kind::kBool) {
    bool value = false;
    if (auto err = in.ReadBool(value); err) return err;
    // false means that there is no location, but true would claim one without coordinates, so it
    // is refused like a number or a string.
    if (value) return util::WrongKind(*kind, t);
    location = Location{.Empty = true};
    return Error();
  }
  if (*kind != Kind::kObject) return util::WrongKind(*kind, t);
  if (auto err = in.BeginObject(); err) return err;
  // Only both keys make a known location; a key that comes again wins.
  Location known;
  // Presence needs its own flags, because 0 is a valid longitude and latitude and so cannot stand
  // for a missing key.
  bool lng = false;
  bool lat = false;
  std::string key;
  for (;;) {
    auto more = in.NextKey(key);
    if (!more.ok()) return more.error();
    // A false result without an error marks the end of the object.
    if (!*more) break;
    Error err;
    if (key == "lng") {
      lng = true;
      err = util::ReadValue(in, known.Longitude, {"Location", "lng", "float64"});
    } else if (key == "lat") {
      lat = true;
      err = util::ReadValue(in, known.Latitude, {"Location", "lat", "float64"});
    } else {
      // The value of an unknown key has to be consumed, or the next NextKey would meet it where a
      // key is due.
      err = in.Skip();
    }
    if (err) return err;
  }
  // An object with only "lng" 4.5 leaves lat false and ends as Empty. With "lng" 1, "lat" 2 and
  // then "lng" 3, the longitude is 3.
  location = lng && lat ? known : Location{.Empty = true};
  return Error();
}

namespace internal {
namespace {

using CA = CreateApplicationReq;
// AppID goes out under the key "id". EUIs lacks the omission rule it has in kApplication, so the
// key is present even when no list was given.
constexpr Field<CA> kCreateApplicationReq[] = {
    F<CA, &CA::Name>("name", "Name", "string", Omit::kNever, Rule::kRequired),
    F<CA, &CA::AppID>("id", "AppID", "string", Omit::kNever, Rule::kRequired),
    F<CA, &CA::EUIs>("euis", "EUIs", "[]AppEUI"),
};

using EA = EditAppReq;
// An empty name is left out, so the body then has no "name" key.
constexpr Field<EA> kEditAppReq[] = {
    F<EA, &EA::Name>("name", "Name", "string", Omit::kWhenEmpty),
};

using GR = GrantReq;
constexpr Field<GR> kGrantReq[] = {
    F<GR, &GR::Rights>("rights", "Rights", "[]Right"),
};

using AK = AddAccessKeyReq;
// Both members are required, whereas Rights in kGrantReq is not and may be absent.
constexpr Field<AK> kAddAccessKeyReq[] = {
    F<AK, &AK::Name>("name", "Name", "string", Omit::kNever, Rule::kRequired),
    F<AK, &AK::Rights>("rights", "Rights", "[]Right", Omit::kNever, Rule::kRequired),
};

using GE = GenEUIRes;
// Within internal, GE means GenEUIRes and hides the outer alias of the same name for GatewayEdits,
// so GE::JSONFields below belongs to GenEUIRes.
constexpr Field<GE> kGenEUIRes[] = {
    F<GE, &GE::EUI>("eui", "EUI", "AppEUI"),
};

using CC = CreateComponentReq;
// Carries just the ID; the component's type has no row and so is not part of the body.
constexpr Field<CC> kCreateComponentReq[] = {
    F<CC, &CC::ID>("id", "ID", "string", Omit::kNever, Rule::kRequired),
};

using CT = ComponentTokenRes;
constexpr Field<CT> kComponentTokenRes[] = {
    F<CT, &CT::Token>("token", "Token", "string"),
    F<CT, &CT::Expires>("expires", "Expires", "Time"),
};

using RG = RegisterGatewayReq;
// The last three members drop out when empty, so a gateway registered without a location sends no
// "location" key.
constexpr Field<RG> kRegisterGatewayReq[] = {
    F<RG, &RG::ID>("id", "ID", "string"),
    F<RG, &RG::FrequencyPlan>("frequency_plan", "FrequencyPlan", "string"),
    F<RG, &RG::Location>("location", "Location", "Location", Omit::kWhenEmpty),
    F<RG, &RG::Attributes>("attributes", "Attributes", "map[string]interface {}", Omit::kWhenEmpty),
    F<RG, &RG::Router>("router", "Router", "string", Omit::kWhenEmpty),
};

using RU = RegisterUserReq;
// Only Username is left out when empty; Email and Password carry no such rule.
constexpr Field<RU> kRegisterUserReq[] = {
    F<RU, &RU::Username>("username", "Username", "string", Omit::kWhenEmpty),
    F<RU, &RU::Email>("email", "Email", "string"),
    F<RU, &RU::Password>("password", "Password", "string"),
};

using EP = EditProfileReq;
// Has the same keys as kProfile, but leaves out empty members, so an edit does not send blanks for
// what was not filled in.
constexpr Field<EP> kEditProfileReq[] = {
    F<EP, &EP::Username>("username", "Username", "string", Omit::kWhenEmpty),
    F<EP, &EP::Email>("email", "Email", "string", Omit::kWhenEmpty),
    F<EP, &EP::Name>("name", "Name", "Name", Omit::kWhenEmpty),
};

using EW = EditPasswordReq;
// The new password goes under the plain key "password", next to "old_password".
constexpr Field<EW> kEditPasswordReq[] = {
    F<EW, &EW::OldPassword>("old_password", "OldPassword", "string"),
    F<EW, &EW::Password>("password", "Password", "string"),
};

}  // namespace

// An alias may qualify a member definition, so these lines define JSONFields of the classes the
// aliases name.
std::span<const Field<CA>> CA::JSONFields() { return kCreateApplicationReq; }
std::span<const Field<EA>> EA::JSONFields() { return kEditAppReq; }
std::span<const Field<GR>> GR::JSONFields() { return kGrantReq; }
std::span<const Field<AK>> AK::JSONFields() { return kAddAccessKeyReq; }
std::span<const Field<GE>> GE::JSONFields() { return kGenEUIRes; }
std::span<const Field<CC>> CC::JSONFields() { return kCreateComponentReq; }
std::span<const Field<CT>> CT::JSONFields() { return kComponentTokenRes; }
std::span<const Field<RG>> RG::JSONFields() { return kRegisterGatewayReq; }
std::span<const Field<RU>> RU::JSONFields() { return kRegisterUserReq; }
std::span<const Field<EP>> EP::JSONFields() { return kEditProfileReq; }
std::span<const Field<EW>> EW::JSONFields() { return kEditPasswordReq; }

}  // namespace internal
}  // namespace trevalon::account
