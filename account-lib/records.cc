/*
 * Ties the members of the account records and of the internal request and response bodies to their
 * JSON keys, one constexpr table for each type. JSONFields hands out a span over that table, which
 * stays valid because the tables have static storage. The order of the rows is the order of the
 * keys in a written body, and a row can also say that its field is required or is left out when
 * empty. Location has no table: it is either false or an object, so it has its own reader and
 * writer. The remaining code turns a token's seconds into an expiry time and looks up rights.
 */
#include "account-lib/records.h"

#include <algorithm>
#include <limits>

#include "account-lib/bodies.h"

namespace trevalon::account {

using core::json::F;
using core::json::Field;
using core::json::Omit;
using core::json::Required;

namespace {

using C = Collaborator;
constexpr Field<C> kCollaborator[] = {
    F<C, &C::Username>("username", "string", Omit::kNever, Required("Username")),
    F<C, &C::Rights>("rights", "[]Right", Omit::kNever, Required("Rights")),
};

using A = Application;
// The name given to Required is the C++ member, and it is what error texts show: an application
// without "name" gives "Application.Name is required".
constexpr Field<A> kApplication[] = {
    F<A, &A::ID>("id", "string", Omit::kNever, Required("ID")),
    F<A, &A::Name>("name", "string", Omit::kNever, Required("Name")),
    F<A, &A::EUIs>("euis", "[]AppEUI", Omit::kWhenEmpty),
    F<A, &A::AccessKeys>("access_keys", "[]AccessKey", Omit::kWhenEmpty),
    F<A, &A::Created>("created", "Time"),
    F<A, &A::Collaborators>("collaborators", "[]Collaborator", Omit::kWhenEmpty),
};

using Co = Component;
// Nothing is required, so {} is read as a component without an error.
constexpr Field<Co> kComponent[] = {
    F<Co, &Co::Type>("type", "string"),
    F<Co, &Co::ID>("id", "string"),
    F<Co, &Co::Created>("created", "Time"),
};

using FP = FrequencyPlan;
// The name read here does not last in FrequencyPlans, which names each plan by its key in the
// answer.
constexpr Field<FP> kFrequencyPlan[] = {
    F<FP, &FP::Name>("name", "string"),
    F<FP, &FP::Description>("description", "string"),
    F<FP, &FP::URL>("url", "string"),
};

using GA = GatewayAttributes;
// No row is left out when empty, so once the object is written all six keys are there, the unset
// ones as "".
constexpr Field<GA> kGatewayAttributes[] = {
    F<GA, &GA::Brand>("brand", "string"),
    F<GA, &GA::Model>("model", "string"),
    F<GA, &GA::Placement>("placement", "Placement"),
    F<GA, &GA::AntennaType>("antenna_type", "string"),
    F<GA, &GA::AntennaModel>("antenna_model", "string"),
    F<GA, &GA::Description>("description", "string"),
};

using GT = GatewayToken;
constexpr Field<GT> kGatewayToken[] = {
    F<GT, &GT::AccessToken>("access_token", "string"),
    F<GT, &GT::ExpiresIn>("expires_in", "uint64"),
};

using G = Gateway;
// Only the id is required. The key "collaborator" is singular on the wire, unlike in kApplication.
// The token row fills the raw member token, with its validity in seconds; Token, which callers
// read, has no row.
constexpr Field<G> kGateway[] = {
    F<G, &G::ID>("id", "string", Omit::kNever, Required("ID")),
    F<G, &G::Activated>("activated", "bool"),
    F<G, &G::FrequencyPlan>("frequency_plan", "string"),
    F<G, &G::FrequencyPlanURL>("frequency_plan_url", "string"),
    F<G, &G::PublicRights>("public_rights", "[]Right"),
    F<G, &G::LocationPublic>("location_public", "bool"),
    F<G, &G::StatusPublic>("status_public", "bool"),
    F<G, &G::AutoUpdate>("auto_update", "bool"),
    F<G, &G::Location>("location", "Location"),
    F<G, &G::Altitude>("altitude", "float64"),
    F<G, &G::Collaborators>("collaborator", "[]Collaborator"),
    F<G, &G::Key>("key", "string"),
    F<G, &G::token>("token", "gatewayToken"),
    F<G, &G::Attributes>("attributes", "GatewayAttributes"),
    F<G, &G::Router>("router", "string"),
};

using GE = GatewayEdits;
// Each row is left out when empty, so an edit sends just the fields that were set. A row without
// kWhenEmpty would put its key into every edit.
constexpr Field<GE> kGatewayEdits[] = {
    F<GE, &GE::Owner>("owner", "string", Omit::kWhenEmpty),
    F<GE, &GE::PublicRights>("public_rights", "[]Right", Omit::kWhenEmpty),
    F<GE, &GE::FrequencyPlan>("frequency_plan", "string", Omit::kWhenEmpty),
    F<GE, &GE::AutoUpdate>("auto_update", "bool", Omit::kWhenEmpty),
    F<GE, &GE::Location>("location", "Location", Omit::kWhenEmpty),
    F<GE, &GE::Altitude>("altitude", "float64", Omit::kWhenEmpty),
    F<GE, &GE::Attributes>("attributes", "GatewayAttributes", Omit::kWhenEmpty),
    F<GE, &GE::Router>("router", "string", Omit::kWhenEmpty),
};

using N = Name;
constexpr Field<N> kName[] = {
    F<N, &N::First>("first", "string"),
    F<N, &N::Last>("last", "string"),
};

using P = Profile;
constexpr Field<P> kProfile[] = {
    F<P, &P::Username>("username", "string"),
    F<P, &P::Email>("email", "string"),
    F<P, &P::Name>("name", "Name"),
};

}  // namespace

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

// Compares whole rights, one after the other; without any rights the answer is false.
bool Collaborator::HasRight(const core::Right& right) const {
  return std::find(Rights.begin(), Rights.end(), right) != Rights.end();
}

// The result depends only on the token and on now. With ExpiresIn 3600 the expiry is one hour
// after now, and with 0 it is now itself.
Token GatewayToken::ToToken(std::chrono::system_clock::time_point now) const {
  using Clock = std::chrono::system_clock;
  // The seconds left before the clock's end; a longer validity ends there instead of wrapping.
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  Clock::time_point expiry = Clock::time_point::max();
  // The sign is tested before the cast, since a negative count would become a huge unsigned number
  // and let anything through. Comparing as unsigned keeps UINT64_MAX large, so expiry stays at the
  // clock's end. A value that passes is below left, so the cast to int64 below cannot overflow.
  if (left.count() >= 0 && ExpiresIn < static_cast<std::uint64_t>(left.count())) {
    expiry = now + std::chrono::seconds(static_cast<std::int64_t>(ExpiresIn));
  }
  return Token{.AccessToken = AccessToken, .TokenType = {}, .RefreshToken = {}, .Expiry = expiry};
}

// An empty location is written as false, not as null or {}. Otherwise lng comes before lat, as in
// {"lng":4.3,"lat":52.1}.
void WriteValue(core::json::Writer& w, const Location& location) {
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

// Takes null, false or an object; true and the other kinds are refused. In the object case
// location is assigned only at the end, so an error halfway leaves it as it was.
Error ReadValue(core::json::JSONReader& in, Location& location, const core::json::Target& t) {
  using Kind = core::json::JSONReader::Kind;
  // Peek only looks at the kind; each accepted branch still has to read the value itself.
  TREVALON_ASSIGN_OR_RETURN(auto kind, in.Peek());
  if (kind == Kind::kNull) {
    location = Location{.Empty = true};
    return in.ReadNull();
  }
  if (kind == Kind::kBool) {
    bool value = false;
    TREVALON_RETURN_IF_ERROR(in.ReadBool(value));
    if (value) return core::json::WrongKind(kind, t);
    location = Location{.Empty = true};
    return Error();
  }
  if (kind != Kind::kObject) return core::json::WrongKind(kind, t);
  TREVALON_RETURN_IF_ERROR(in.BeginObject());
  // Only both keys make a known location; a key that comes again wins.
  Location known;
  // Flags instead of a test for zero, because 0 is a real coordinate: {"lng":0,"lat":0} is a known
  // location.
  bool lng = false;
  bool lat = false;
  std::string key;
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto more, in.NextKey(key));
    if (!more) break;
    Error err;
    // The positions must match the branches below: 0 is lng and 1 is lat.
    constexpr std::string_view kKeys[] = {"lng", "lat"};
    const std::size_t field = core::json::FindField(kKeys, key);
    if (field == 0) {
      lng = true;
      err = core::json::ReadValue(in, known.Longitude, {"Location", "lng", "float64"});
    } else if (field == 1) {
      lat = true;
      err = core::json::ReadValue(in, known.Latitude, {"Location", "lat", "float64"});
    } else {
      // The value of an unknown key has to be read past, or the next NextKey would meet it instead
      // of a key.
      err = in.Skip();
    }
    if (err) return err;
  }
  // {"lng":4.3} ends up empty, and the longitude that was read is dropped.
  location = lng && lat ? known : Location{.Empty = true};
  return Error();
}

namespace internal {
namespace {

using CA = CreateApplicationReq;
// Name comes before id in the body. euis is written even without a list: null when there is none,
// [] when it is empty.
constexpr Field<CA> kCreateApplicationReq[] = {
    F<CA, &CA::Name>("name", "string", Omit::kNever, Required("Name")),
    F<CA, &CA::AppID>("id", "string", Omit::kNever, Required("AppID")),
    F<CA, &CA::EUIs>("euis", "[]AppEUI"),
};

using EA = EditAppReq;
constexpr Field<EA> kEditAppReq[] = {
    F<EA, &EA::Name>("name", "string", Omit::kWhenEmpty),
};

using GR = GrantReq;
constexpr Field<GR> kGrantReq[] = {
    F<GR, &GR::Rights>("rights", "[]Right"),
};

using AK = AddAccessKeyReq;
// Rights are required here, so an empty list is refused before anything is sent.
constexpr Field<AK> kAddAccessKeyReq[] = {
    F<AK, &AK::Name>("name", "string", Omit::kNever, Required("Name")),
    F<AK, &AK::Rights>("rights", "[]Right", Omit::kNever, Required("Rights")),
};

using GE = GenEUIRes;
constexpr Field<GE> kGenEUIRes[] = {
    F<GE, &GE::EUI>("eui", "AppEUI"),
};

using CC = CreateComponentReq;
constexpr Field<CC> kCreateComponentReq[] = {
    F<CC, &CC::ID>("id", "string", Omit::kNever, Required("ID")),
};

using CT = ComponentTokenRes;
constexpr Field<CT> kComponentTokenRes[] = {
    F<CT, &CT::Token>("token", "string"),
    F<CT, &CT::Expires>("expires", "Time"),
};

using RG = RegisterGatewayReq;
// The id and the plan are not marked as required: RegisterGateway reports them in its own words,
// such as "Cannot create gateway: no ID given". An unset location is left out, while one marked
// Empty counts as set and is sent as false.
constexpr Field<RG> kRegisterGatewayReq[] = {
    F<RG, &RG::ID>("id", "string"),
    F<RG, &RG::FrequencyPlan>("frequency_plan", "string"),
    F<RG, &RG::Location>("location", "Location", Omit::kWhenEmpty),
    F<RG, &RG::Attributes>("attributes", "map[string]interface {}", Omit::kWhenEmpty),
    F<RG, &RG::Router>("router", "string", Omit::kWhenEmpty),
};

using RU = RegisterUserReq;
constexpr Field<RU> kRegisterUserReq[] = {
    F<RU, &RU::Username>("username", "string", Omit::kWhenEmpty),
    F<RU, &RU::Email>("email", "string"),
    F<RU, &RU::Password>("password", "string"),
};

using EP = EditProfileReq;
// Unlike kProfile, empty fields are left out, so a profile without a user name sends no "username"
// key.
constexpr Field<EP> kEditProfileReq[] = {
    F<EP, &EP::Username>("username", "string", Omit::kWhenEmpty),
    F<EP, &EP::Email>("email", "string", Omit::kWhenEmpty),
    F<EP, &EP::Name>("name", "Name", Omit::kWhenEmpty),
};

using EW = EditPasswordReq;
constexpr Field<EW> kEditPasswordReq[] = {
    F<EW, &EW::OldPassword>("old_password", "string"),
    F<EW, &EW::Password>("password", "string"),
};

}  // namespace

// An alias can name its class in a definition outside it, so these are the members of the request
// and response structs. Within this namespace GE is GenEUIRes and hides the alias for GatewayEdits
// further up.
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
