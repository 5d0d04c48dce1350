/*
 * Converts uplinks, downlinks and activations to and from JSON by walking tables that tie each key
 * to its member. Writing follows a table's order and picks a WriteValue overload by member type;
 * reading follows the document's keys, looks each one up and calls the matching ReadValue.
 * Metadata and its gateways nest through the same overloads. A writing error surfaces only at
 * Finish, while a reading error stops the walk at once.
 */
#include "core/types/messages.h"

#include "core/types/records_json.h"

namespace trevalon::core {

namespace records_json {

using json::Doc;
using json::Target;
using json::Writer;

namespace {

using G = GatewayMetadata;
// Row order is output order, so moving a row changes the JSON text. The type text serves error
// messages only; the range check follows the member's C++ type. With Omit::kNever a zero is still
// written: an rssi of 0 appears, an antenna of 0 is left out.
constexpr Field<G> kGatewayFields[] = {
    F<G, &G::GtwID>("gtw_id", "string"),
    F<G, &G::GtwTrusted>("gtw_trusted", "bool"),
    F<G, &G::Timestamp>("timestamp", "uint32"),
    F<G, &G::FineTimestamp>("fine_timestamp", "uint64"),
    F<G, &G::FineTimestampEncrypted>("fine_timestamp_encrypted", "[]uint8"),
    F<G, &G::Time>("time", "JSONTime", Omit::kNever),
    F<G, &G::Antenna>("antenna", "uint8"),
    F<G, &G::Channel>("channel", "uint32", Omit::kNever),
    F<G, &G::RSSI>("rssi", "float32", Omit::kNever),
    F<G, &G::SNR>("snr", "float32", Omit::kNever),
    F<G, &G::RFChain>("rf_chain", "uint32", Omit::kNever),
};

using M = Metadata;
constexpr Field<M> kMetadataFields[] = {
    F<M, &M::Time>("time", "JSONTime", Omit::kNever),
    F<M, &M::Frequency>("frequency", "float32"),
    F<M, &M::Modulation>("modulation", "string"),
    F<M, &M::DataRate>("data_rate", "string"),
    F<M, &M::Bitrate>("bit_rate", "uint32"),
    F<M, &M::Airtime>("airtime", "Duration"),
    F<M, &M::CodingRate>("coding_rate", "string"),
    F<M, &M::Gateways>("gateways", "[]GatewayMetadata"),
};

using D = DownlinkMessage;
constexpr Field<D> kDownlinkFields[] = {
    F<D, &D::AppID>("app_id", "string"),
    F<D, &D::DevID>("dev_id", "string"),
    F<D, &D::FPort>("port", "uint8", Omit::kNever),
    F<D, &D::Confirmed>("confirmed", "bool"),
    F<D, &D::Schedule>("schedule", "ScheduleType"),
    // Left out when absent and when empty.
    F<D, &D::PayloadRaw>("payload_raw", "[]uint8"),
    F<D, &D::PayloadFields>("payload_fields", "map[string]interface {}"),
};

template <class T>
void WriteObject(Writer& w, const std::map<std::string, T>& map) {
  // std::map iterates in ascending key order, so equal maps give equal text; an empty map gives
  // {}.
  w.BeginObject();
  for (const auto& [name, value] : map) {
    w.Key(name);
    if constexpr (std::is_same_v<T, std::string>) {
      w.String(value);
    } else {
      w.Any(value);
    }
  }
  w.EndObject();
}

}  // namespace

// The lambdas in F find these overloads through their declarations above F in records_json.h. One
// for a new standard-library type must be declared there too, since argument-dependent lookup does
// not search records_json.
void WriteValue(Writer& w, const std::string& v) { w.String(v); }
void WriteValue(Writer& w, bool v) { w.Bool(v); }
void WriteValue(Writer& w, float v) { w.Float32(v); }
void WriteValue(Writer& w, const std::vector<std::uint8_t>& v) { w.Base64(v); }
void WriteValue(Writer& w, const std::optional<std::vector<std::uint8_t>>& v) {
  // A present but empty list becomes an empty string, which keeps it distinct from null.
  if (v) {
    w.Base64(*v);
  } else {
    w.Null();
  }
}
void WriteValue(Writer& w, const PayloadFieldMap& v) { WriteObject(w, v); }
void WriteValue(Writer& w, const std::map<std::string, std::string>& v) { WriteObject(w, v); }
void WriteValue(Writer& w, const Metadata& v) { WriteMetadata(w, v); }
void WriteValue(Writer& w, const std::vector<GatewayMetadata>& v) {
  w.BeginArray();
  for (const GatewayMetadata& g : v) {
    w.BeginObject();
    WriteFields<G>(w, g, kGatewayFields);
    // Location keys join the gateway's own object instead of nesting in one of their own.
    WriteFields<G>(w, g, kLocationFields<G>);
    w.EndObject();
  }
  w.EndArray();
}

trevalon::Error ReadValue(const Doc& v, std::string& out, const Target& t) {
  return json::ReadString(v, out, t);
}
trevalon::Error ReadValue(const Doc& v, bool& out, const Target& t) {
  return json::ReadBool(v, out, t);
}
trevalon::Error ReadValue(const Doc& v, float& out, const Target& t) {
  return json::ReadFloat32(v, out, t);
}
trevalon::Error ReadValue(const Doc& v, std::vector<std::uint8_t>& out, const Target& t) {
  return json::ReadBytes(v, out, t);
}
trevalon::Error ReadValue(const Doc& v,
                          std::optional<std::vector<std::uint8_t>>& out,
                          const Target& t) {
  return json::ReadBytes(v, out, t);
}
trevalon::Error ReadValue(const Doc& v, PayloadFieldMap& out, const Target& t) {
  return json::ReadAnyMap(v, out, t);
}
trevalon::Error ReadValue(const Doc& v, std::map<std::string, std::string>& out, const Target& t) {
  return json::ReadStringMap(v, out, t);
}
// The target goes unused because errors inside name the inner record: a bad frequency in an uplink
// is reported as Metadata.frequency. Null leaves the old metadata in place.
trevalon::Error ReadValue(const Doc& v, Metadata& out, const Target&) {
  return ReadMetadata(v, out);
}
// null empties the list; a list that fails to read leaves the old one in place.
trevalon::Error ReadValue(const Doc& v, std::vector<GatewayMetadata>& out, const Target& t) {
  if (v.is_null()) {
    out.clear();
    return trevalon::Error();
  }
  // nlohmann calls this type "boolean", but the error texts say "bool".
  if (!v.is_array()) return json::CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(), t);
  // Elements are read into fresh gateways, not merged with the old ones. A null element reads
  // nothing, so [null] gives one gateway with default values.
  std::vector<GatewayMetadata> gateways(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (auto err =
            ReadFields<G>(v[i], gateways[i], "GatewayMetadata", kGatewayFields, kLocationFields<G>);
        err) {
      return err;
    }
  }
  out = std::move(gateways);
  return trevalon::Error();
}

void WriteMetadata(Writer& w, const Metadata& m) {
  w.BeginObject();
  WriteFields<M>(w, m, kMetadataFields);
  WriteFields<M>(w, m, kLocationFields<M>);
  w.EndObject();
}

trevalon::Error ReadMetadata(const Doc& v, Metadata& m) {
  return ReadFields<M>(v, m, "Metadata", kMetadataFields, kLocationFields<M>);
}

// Writes a complete object but leaves Finish to the caller, so it can also be embedded in a larger
// document.
void WriteDownlink(Writer& w, const DownlinkMessage& d) {
  w.BeginObject();
  WriteFields<D>(w, d, kDownlinkFields);
  w.EndObject();
}

trevalon::Error ReadDownlink(const Doc& v, DownlinkMessage& d) {
  return ReadFields<D>(v, d, "DownlinkMessage", kDownlinkFields);
}

}  // namespace records_json

namespace {

using records_json::F;
using records_json::Field;
using records_json::Omit;

using U = UplinkMessage;
// Keys match without regard to ASCII case and the later one wins: {"port":1,"PORT":2} leaves 2.
constexpr Field<U> kUplinkFields[] = {
    F<U, &U::AppID>("app_id", "string"),
    F<U, &U::DevID>("dev_id", "string"),
    F<U, &U::HardwareSerial>("hardware_serial", "string"),
    F<U, &U::FPort>("port", "uint8", Omit::kNever),
    F<U, &U::FCnt>("counter", "uint32", Omit::kNever),
    F<U, &U::Confirmed>("confirmed", "bool"),
    F<U, &U::IsRetry>("is_retry", "bool"),
    // Always written: null when absent.
    F<U, &U::PayloadRaw>("payload_raw", "[]uint8", Omit::kNever),
    F<U, &U::PayloadFields>("payload_fields", "map[string]interface {}"),
    F<U, &U::Metadata>("metadata", "Metadata", Omit::kNever),
    F<U, &U::Attributes>("attributes", "map[string]string"),
};

using A = Activation;
constexpr Field<A> kActivationFields[] = {
    F<A, &A::AppID>("app_id", "string"),
    F<A, &A::DevID>("dev_id", "string"),
    F<A, &A::AppEUI>("app_eui", "AppEUI", Omit::kNever),
    F<A, &A::DevEUI>("dev_eui", "DevEUI", Omit::kNever),
    F<A, &A::DevAddr>("dev_addr", "DevAddr", Omit::kNever),
    F<A, &A::Metadata>("metadata", "Metadata", Omit::kNever),
};

}  // namespace

// A NaN or infinite float, even deep in a gateway's rssi, makes the whole call return an error.
Result<std::string> UplinkMessage::MarshalJSON() const {
  return records_json::MarshalFields<U>(*this, kUplinkFields);
}

// Reads over the current contents: members whose keys are missing keep their values, and when a
// key fails, those read before it stay changed. Start from a fresh message if old values must not
// remain.
trevalon::Error UplinkMessage::UnmarshalJSON(std::string_view text) {
  return records_json::UnmarshalFields<U>(text, *this, "UplinkMessage", kUplinkFields);
}

Result<std::string> DownlinkMessage::MarshalJSON() const {
  json::Writer w;
  records_json::WriteDownlink(w, *this);
  return w.Finish();
}

trevalon::Error DownlinkMessage::UnmarshalJSON(std::string_view text) {
  auto doc = json::Parse(text);
  // Malformed text returns here, before any member is touched; the text null parses and changes
  // nothing.
  if (!doc.ok()) return doc.error();
  return records_json::ReadDownlink(*doc, *this);
}

Result<std::string> Activation::MarshalJSON() const {
  return records_json::MarshalFields<A>(*this, kActivationFields);
}

// Members change key by key here too, so a bad dev_addr after a good app_id leaves the new app_id
// set.
trevalon::Error Activation::UnmarshalJSON(std::string_view text) {
  return records_json::UnmarshalFields<A>(text, *this, "Activation", kActivationFields);
}

}  // namespace trevalon::core
