/*
 * Describes each JSON record as a constant table whose rows tie a member to its key, a type name
 * and a rule for leaving it out. MarshalJSON and UnmarshalJSON pass the record to the shared
 * json::Marshal and json::Unmarshal, and JSONFields exposes the table for its type. The order of
 * rows is the order of keys in the output, so moving a row changes the text. The type name is what
 * a read error reports, as in "of type uint8".
 */
#include "core/messages.h"

#include "core/json_fields.h"

namespace trevalon::core {

namespace {

using json::F;
using json::Field;
using json::Omit;

// Rows without this rule are written even at zero: an empty downlink still gives {"port":0}.
constexpr Omit kWhenEmpty = Omit::kWhenEmpty;

// The location keys that the records holding a location write inline after their own keys.
template <class R>
constexpr Field<R> kLocationFields[] = {
    F<R, &LocationMetadata::Latitude>("latitude", "float32", kWhenEmpty),
    F<R, &LocationMetadata::Longitude>("longitude", "float32", kWhenEmpty),
    F<R, &LocationMetadata::Altitude>("altitude", "int32", kWhenEmpty),
    F<R, &LocationMetadata::Accuracy>("location_accuracy", "int32", kWhenEmpty),
    F<R, &LocationMetadata::Source>("location_source", "string", kWhenEmpty),
};

using G = GatewayMetadata;
// A channel or signal value of 0 appears as 0 in the output, whereas an antenna of 0 disappears,
// because only the antenna row carries the rule.
constexpr Field<G> kGatewayOwnFields[] = {
    F<G, &G::GtwID>("gtw_id", "string", kWhenEmpty),
    F<G, &G::GtwTrusted>("gtw_trusted", "bool", kWhenEmpty),
    F<G, &G::Timestamp>("timestamp", "uint32", kWhenEmpty),
    F<G, &G::FineTimestamp>("fine_timestamp", "uint64", kWhenEmpty),
    F<G, &G::FineTimestampEncrypted>("fine_timestamp_encrypted", "[]uint8", kWhenEmpty),
    F<G, &G::Time>("time", "JSONTime"),
    F<G, &G::Antenna>("antenna", "uint8", kWhenEmpty),
    F<G, &G::Channel>("channel", "uint32"),
    F<G, &G::RSSI>("rssi", "float32"),
    F<G, &G::SNR>("snr", "float32"),
    F<G, &G::RFChain>("rf_chain", "uint32"),
};
// The own rows go first, which puts "latitude" after "rf_chain" in the text.
constexpr auto kGatewayFields = json::Join(kGatewayOwnFields, kLocationFields<G>);

using M = Metadata;
// Airtime is a plain count of nanoseconds and is written as a number: 46.336 ms becomes 46336000.
constexpr Field<M> kMetadataOwnFields[] = {
    F<M, &M::Time>("time", "JSONTime"),
    F<M, &M::Frequency>("frequency", "float32", kWhenEmpty),
    F<M, &M::Modulation>("modulation", "string", kWhenEmpty),
    F<M, &M::DataRate>("data_rate", "string", kWhenEmpty),
    F<M, &M::Bitrate>("bit_rate", "uint32", kWhenEmpty),
    F<M, &M::Airtime>("airtime", "Duration", kWhenEmpty),
    F<M, &M::CodingRate>("coding_rate", "string", kWhenEmpty),
    F<M, &M::Gateways>("gateways", "[]GatewayMetadata", kWhenEmpty),
};
constexpr auto kMetadataFields = json::Join(kMetadataOwnFields, kLocationFields<M>);

using D = DownlinkMessage;
// Absent and empty payloads both vanish here, so a reader of the text can't tell them apart; the
// uplink table differs in this.
constexpr Field<D> kDownlinkFields[] = {
    F<D, &D::AppID>("app_id", "string", kWhenEmpty),
    F<D, &D::DevID>("dev_id", "string", kWhenEmpty),
    F<D, &D::FPort>("port", "uint8"),
    F<D, &D::Confirmed>("confirmed", "bool", kWhenEmpty),
    F<D, &D::Schedule>("schedule", "ScheduleType", kWhenEmpty),
    // Left out when absent and when empty.
    F<D, &D::PayloadRaw>("payload_raw", "[]uint8", kWhenEmpty),
    F<D, &D::PayloadFields>("payload_fields", "map[string]interface {}", kWhenEmpty),
};

using U = UplinkMessage;
// The raw payload has three outcomes: null when absent, "" when present without bytes, and base64
// otherwise. Adding the omission rule to that row would merge the first two with a missing key.
constexpr Field<U> kUplinkFields[] = {
    F<U, &U::AppID>("app_id", "string", kWhenEmpty),
    F<U, &U::DevID>("dev_id", "string", kWhenEmpty),
    F<U, &U::HardwareSerial>("hardware_serial", "string", kWhenEmpty),
    F<U, &U::FPort>("port", "uint8"),
    F<U, &U::FCnt>("counter", "uint32"),
    F<U, &U::Confirmed>("confirmed", "bool", kWhenEmpty),
    F<U, &U::IsRetry>("is_retry", "bool", kWhenEmpty),
    // Always written: null when absent.
    F<U, &U::PayloadRaw>("payload_raw", "[]uint8"),
    F<U, &U::PayloadFields>("payload_fields", "map[string]interface {}", kWhenEmpty),
    F<U, &U::Metadata>("metadata", "Metadata"),
    F<U, &U::Attributes>("attributes", "map[string]string", kWhenEmpty),
};

using A = Activation;
// The identifiers carry no omission rule, so a zero one shows up as an empty string under its key.
constexpr Field<A> kActivationFields[] = {
    F<A, &A::AppID>("app_id", "string", kWhenEmpty),
    F<A, &A::DevID>("dev_id", "string", kWhenEmpty),
    F<A, &A::AppEUI>("app_eui", "AppEUI"),
    F<A, &A::DevEUI>("dev_eui", "DevEUI"),
    F<A, &A::DevAddr>("dev_addr", "DevAddr"),
    F<A, &A::Metadata>("metadata", "Metadata"),
};

}  // namespace

// The returned spans point into the constant tables above, which live as long as the program, so
// callers may keep them.
std::span<const Field<G>> GatewayMetadata::JSONFields() { return kGatewayFields; }
std::span<const Field<M>> Metadata::JSONFields() { return kMetadataFields; }
std::span<const Field<D>> DownlinkMessage::JSONFields() { return kDownlinkFields; }
std::span<const Field<U>> UplinkMessage::JSONFields() { return kUplinkFields; }
std::span<const Field<A>> Activation::JSONFields() { return kActivationFields; }

Result<std::string> UplinkMessage::MarshalJSON() const { return json::Marshal(*this); }
// Reads into the existing record rather than a new one. Map entries merge: an Attributes map
// holding "old" that reads {"new":"2"} ends with both. Use a fresh record when nothing earlier may
// remain.
trevalon::Error UplinkMessage::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

Result<std::string> DownlinkMessage::MarshalJSON() const { return json::Marshal(*this); }
trevalon::Error DownlinkMessage::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

Result<std::string> Activation::MarshalJSON() const { return json::Marshal(*this); }
trevalon::Error Activation::UnmarshalJSON(std::string_view text) {
  return json::Unmarshal(text, *this);
}

}  // namespace trevalon::core
