/*
 * Reads and writes the JSON of the event data records. Field tables drive the shared records_json
 * functions, and the WriteValue and ReadValue overloads add the optional message and config that a
 * downlink event can hold. The two functions at the end pass a call on to whichever record the
 * variant holds.
 */
#include "core/types/event_data.h"

#include "core/types/records_json.h"

namespace trevalon::core {

namespace records_json {

namespace {

using C = DownlinkEventConfigInfo;
constexpr Field<C> kConfigFields[] = {
    F<C, &C::Modulation>("modulation", "string"),
    F<C, &C::DataRate>("data_rate", "string"),
    F<C, &C::BitRate>("bit_rate", "uint64"),
    F<C, &C::Airtime>("airtime", "Duration"),
    F<C, &C::FCnt>("counter", "uint64"),
    F<C, &C::Frequency>("frequency", "uint64"),
    F<C, &C::Power>("power", "int64"),
};

}  // namespace

// Writes nothing for an absent message, not even null, so valid JSON depends on the caller leaving
// out the key too.
void WriteValue(json::Writer& w, const std::optional<DownlinkMessage>& v) {
  if (v) WriteDownlink(w, *v);
}

void WriteValue(json::Writer& w, const std::optional<DownlinkEventConfigInfo>& v) {
  if (!v) return;
  // WriteFields is given only the members, so the braces are written around it here.
  w.BeginObject();
  WriteFields<C>(w, *v, kConfigFields);
  w.EndObject();
}

// null makes the message absent; anything else fills the message, made empty if absent.
trevalon::Error ReadValue(const json::Doc& v,
                          std::optional<DownlinkMessage>& out,
                          const json::Target&) {
  if (v.is_null()) {
    out.reset();
    return trevalon::Error();
  }
  // A message already present is kept and read into, so its other fields survive. One created here
  // stays present even if ReadDownlink then fails.
  if (!out) out.emplace();
  return ReadDownlink(v, *out);
}

// null makes the config absent; an object fills the config, made empty if absent.
trevalon::Error ReadValue(const json::Doc& v,
                          std::optional<DownlinkEventConfigInfo>& out,
                          const json::Target&) {
  constexpr std::string_view kRecord = "DownlinkEventConfigInfo";
  if (v.is_null()) {
    out.reset();
    return trevalon::Error();
  }
  // Checked before the config is created, so a value of the wrong kind, such as 5, leaves an
  // absent config absent.
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  return ReadFields<C>(v, out ? *out : out.emplace(), kRecord, kConfigFields);
}

}  // namespace records_json

namespace {

using records_json::F;
using records_json::Field;
using records_json::Omit;

using E = ErrorEventData;
constexpr Field<E> kErrorFields[] = {
    F<E, &E::Error>("error", "string"),
};

using A = ActivationEventData;
// The identifiers and metadata name their omission rule explicitly, while the error row takes the
// default of F.
constexpr Field<A> kActivationFields[] = {
    F<A, &A::Error>("error", "string"),
    F<A, &A::AppEUI>("app_eui", "AppEUI", Omit::kNever),
    F<A, &A::DevEUI>("dev_eui", "DevEUI", Omit::kNever),
    F<A, &A::DevAddr>("dev_addr", "DevAddr", Omit::kNever),
    F<A, &A::Metadata>("metadata", "Metadata", Omit::kNever),
};

using D = DownlinkEventData;
// The message and config rows have optional members, which the overloads above handle.
constexpr Field<D> kDownlinkFields[] = {
    F<D, &D::Error>("error", "string"),
    F<D, &D::Payload>("payload", "[]uint8"),
    F<D, &D::Message>("message", "DownlinkMessage"),
    F<D, &D::GatewayID>("gateway_id", "string"),
    F<D, &D::Config>("config", "DownlinkEventConfigInfo"),
};

}  // namespace

Result<std::string> ErrorEventData::MarshalJSON() const {
  return records_json::MarshalFields<E>(*this, kErrorFields);
}

trevalon::Error ErrorEventData::UnmarshalJSON(std::string_view text) {
  return records_json::UnmarshalFields<E>(text, *this, "ErrorEventData", kErrorFields);
}

Result<std::string> ActivationEventData::MarshalJSON() const {
  return records_json::MarshalFields<A>(*this, kActivationFields);
}

trevalon::Error ActivationEventData::UnmarshalJSON(std::string_view text) {
  return records_json::UnmarshalFields<A>(text, *this, "ActivationEventData", kActivationFields);
}

Result<std::string> DownlinkEventData::MarshalJSON() const {
  return records_json::MarshalFields<D>(*this, kDownlinkFields);
}

trevalon::Error DownlinkEventData::UnmarshalJSON(std::string_view text) {
  return records_json::UnmarshalFields<D>(text, *this, "DownlinkEventData", kDownlinkFields);
}

// The text carries no mark of which record it came from, so a reader has to learn the kind some
// other way.
Result<std::string> MarshalEventData(const EventData& data) {
  return std::visit([](const auto& record) { return record.MarshalJSON(); }, data);
}

// The caller must put the expected record type into data beforehand, because reading fills the
// current alternative and never switches to another. A text like {"error":"x"} fits all three
// records above, so the text can't settle the choice. Fields missing from it keep what the record
// held.
trevalon::Error UnmarshalEventData(std::string_view json, EventData& data) {
  return std::visit([json](auto& record) { return record.UnmarshalJSON(json); }, data);
}

}  // namespace trevalon::core
