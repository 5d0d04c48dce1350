/*
 * Maps the event data records to and from JSON. A constant table per record lists its keys,
 * members and type names, and JSONFields hands that table out. MarshalEventData and
 * UnmarshalEventData dispatch on the record the variant holds and call that record's own method,
 * which passes itself to the json functions.
 */
#include "core/event_data.h"

#include "core/json_fields.h"

namespace trevalon::core {

// null makes the config absent; an object fills the config, made empty if absent; anything else
// fails and leaves it as it was.
trevalon::Error ReadValue(json::JSONReader& in,
                          std::optional<DownlinkEventConfigInfo>& out,
                          const json::Target& t);

namespace {

using json::F;
using json::Field;
using json::Omit;

constexpr Omit kWhenEmpty = Omit::kWhenEmpty;

using C = DownlinkEventConfigInfo;
// The second string is the type name given in read errors: text in "power" is reported as not
// fitting type int64.
constexpr Field<C> kConfigFields[] = {
    F<C, &C::Modulation>("modulation", "string", kWhenEmpty),
    F<C, &C::DataRate>("data_rate", "string", kWhenEmpty),
    F<C, &C::BitRate>("bit_rate", "uint64", kWhenEmpty),
    F<C, &C::Airtime>("airtime", "Duration", kWhenEmpty),
    F<C, &C::FCnt>("counter", "uint64", kWhenEmpty),
    F<C, &C::Frequency>("frequency", "uint64", kWhenEmpty),
    F<C, &C::Power>("power", "int64", kWhenEmpty),
};

using E = ErrorEventData;
constexpr Field<E> kErrorFields[] = {
    F<E, &E::Error>("error", "string", kWhenEmpty),
};

using A = ActivationEventData;
// The identifiers and metadata have no omit rule, so an empty activation still writes "app_eui":""
// and the other three keys.
constexpr Field<A> kActivationFields[] = {
    F<A, &A::Error>("error", "string", kWhenEmpty),
    F<A, &A::AppEUI>("app_eui", "AppEUI"),
    F<A, &A::DevEUI>("dev_eui", "DevEUI"),
    F<A, &A::DevAddr>("dev_addr", "DevAddr"),
    F<A, &A::Metadata>("metadata", "Metadata"),
};

using D = DownlinkEventData;
// For the optional members, empty means absent: a config that is present but all zero is still
// written, as "config":{}.
constexpr Field<D> kDownlinkFields[] = {
    F<D, &D::Error>("error", "string", kWhenEmpty),
    F<D, &D::Payload>("payload", "[]uint8", kWhenEmpty),
    F<D, &D::Message>("message", "DownlinkMessage", kWhenEmpty),
    F<D, &D::GatewayID>("gateway_id", "string", kWhenEmpty),
    F<D, &D::Config>("config", "DownlinkEventConfigInfo", kWhenEmpty),
};

}  // namespace

std::span<const Field<C>> DownlinkEventConfigInfo::JSONFields() { return kConfigFields; }
std::span<const Field<E>> ErrorEventData::JSONFields() { return kErrorFields; }
std::span<const Field<A>> ActivationEventData::JSONFields() { return kActivationFields; }
std::span<const Field<D>> DownlinkEventData::JSONFields() { return kDownlinkFields; }

trevalon::Error ReadValue(json::JSONReader& in,
                          std::optional<DownlinkEventConfigInfo>& out,
                          const json::Target& /*t*/) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, json::PeekNonNull(in, null));
  if (null) {
    out.reset();
    return trevalon::Error();
  }
  // Checked before anything is created, so that a wrong kind of value leaves an absent config
  // absent.
  if (kind != json::JSONReader::Kind::kObject) return json::NotAnObject(kind, C::kRecord);
  // A config already present is filled in place. An absent one is created before its fields are
  // read, so it stays present even if one of them fails.
  return json::ReadValue(in, out ? *out : out.emplace(), {});
}

Result<std::string> ErrorEventData::MarshalJSON() const { return json::Marshal(*this); }
trevalon::Error ErrorEventData::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

// Needed although the base has a method of the same name: that one is not virtual and would pass
// on an ErrorEventData, writing only "error".
Result<std::string> ActivationEventData::MarshalJSON() const { return json::Marshal(*this); }
trevalon::Error ActivationEventData::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

Result<std::string> DownlinkEventData::MarshalJSON() const { return json::Marshal(*this); }
trevalon::Error DownlinkEventData::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

Result<std::string> MarshalEventData(const EventData& data) {
  return std::visit([](const auto& record) { return record.MarshalJSON(); }, data);
}

// The JSON never changes which record is held, so the caller must first put the right kind into
// the data, for instance with EventType::Data.
trevalon::Error UnmarshalEventData(std::string_view json, EventData& data) {
  return std::visit([json](auto& record) { return record.UnmarshalJSON(json); }, data);
}

}  // namespace trevalon::core
