#include "core/types/messages.h"

#include <iterator>

#include "core/types/records_json.h"

namespace trevalon::core {

namespace records_json {

using json::Doc;
using json::Target;
using json::Writer;

void WriteLocation(Writer& w, const LocationMetadata& l) {
  if (l.Latitude != 0) {
    w.Key("latitude");
    w.Float32(l.Latitude);
  }
  if (l.Longitude != 0) {
    w.Key("longitude");
    w.Float32(l.Longitude);
  }
  if (l.Altitude != 0) {
    w.Key("altitude");
    w.Int(l.Altitude);
  }
  if (l.Accuracy != 0) {
    w.Key("location_accuracy");
    w.Int(l.Accuracy);
  }
  if (!l.Source.empty()) {
    w.Key("location_source");
    w.String(l.Source);
  }
}

trevalon::Error ReadLocationKey(std::size_t index, const Doc& v, LocationMetadata& l,
                                std::string_view record) {
  switch (index) {
    case 0:
      return json::ReadFloat32(v, l.Latitude, {record, "latitude", "float32"});
    case 1:
      return json::ReadFloat32(v, l.Longitude, {record, "longitude", "float32"});
    case 2:
      return json::ReadSigned(v, l.Altitude, {record, "altitude", "int32"});
    case 3:
      return json::ReadSigned(v, l.Accuracy, {record, "location_accuracy", "int32"});
    default:
      return json::ReadString(v, l.Source, {record, "location_source", "string"});
  }
}

namespace {

void WriteGateway(Writer& w, const GatewayMetadata& g) {
  w.BeginObject();
  if (!g.GtwID.empty()) {
    w.Key("gtw_id");
    w.String(g.GtwID);
  }
  if (g.GtwTrusted) {
    w.Key("gtw_trusted");
    w.Bool(true);
  }
  if (g.Timestamp != 0) {
    w.Key("timestamp");
    w.Uint(g.Timestamp);
  }
  if (g.FineTimestamp != 0) {
    w.Key("fine_timestamp");
    w.Uint(g.FineTimestamp);
  }
  if (!g.FineTimestampEncrypted.empty()) {
    w.Key("fine_timestamp_encrypted");
    w.Base64(g.FineTimestampEncrypted);
  }
  w.Key("time");
  w.String(g.Time.MarshalText());
  if (g.Antenna != 0) {
    w.Key("antenna");
    w.Uint(g.Antenna);
  }
  w.Key("channel");
  w.Uint(g.Channel);
  w.Key("rssi");
  w.Float32(g.RSSI);
  w.Key("snr");
  w.Float32(g.SNR);
  w.Key("rf_chain");
  w.Uint(g.RFChain);
  WriteLocation(w, g);
  w.EndObject();
}

constexpr std::string_view kGatewayKeys[] = {
    "gtw_id",         "gtw_trusted", "timestamp", "fine_timestamp", "fine_timestamp_encrypted",
    "time",           "antenna",     "channel",   "rssi",           "snr",
    "rf_chain",       "latitude",    "longitude", "altitude",       "location_accuracy",
    "location_source"};

trevalon::Error ReadGateway(const Doc& v, GatewayMetadata& g) {
  constexpr std::string_view kRecord = "GatewayMetadata";
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [key, value] : v.items()) {
    std::size_t index = json::FindField(kGatewayKeys, key);
    trevalon::Error err;
    switch (index) {
      case 0:
        err = json::ReadString(value, g.GtwID, {kRecord, "gtw_id", "string"});
        break;
      case 1:
        err = json::ReadBool(value, g.GtwTrusted, {kRecord, "gtw_trusted", "bool"});
        break;
      case 2:
        err = json::ReadUnsigned(value, g.Timestamp, {kRecord, "timestamp", "uint32"});
        break;
      case 3:
        err = json::ReadUnsigned(value, g.FineTimestamp, {kRecord, "fine_timestamp", "uint64"});
        break;
      case 4:
        err = json::ReadBytes(value, g.FineTimestampEncrypted,
                              {kRecord, "fine_timestamp_encrypted", "[]uint8"});
        break;
      case 5:
        err = json::ReadText(value, g.Time, {kRecord, "time", "JSONTime"});
        break;
      case 6:
        err = json::ReadUnsigned(value, g.Antenna, {kRecord, "antenna", "uint8"});
        break;
      case 7:
        err = json::ReadUnsigned(value, g.Channel, {kRecord, "channel", "uint32"});
        break;
      case 8:
        err = json::ReadFloat32(value, g.RSSI, {kRecord, "rssi", "float32"});
        break;
      case 9:
        err = json::ReadFloat32(value, g.SNR, {kRecord, "snr", "float32"});
        break;
      case 10:
        err = json::ReadUnsigned(value, g.RFChain, {kRecord, "rf_chain", "uint32"});
        break;
      default:
        if (index < std::size(kGatewayKeys)) err = ReadLocationKey(index - 11, value, g, kRecord);
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

}  // namespace

void WriteMetadata(Writer& w, const Metadata& m) {
  w.BeginObject();
  w.Key("time");
  w.String(m.Time.MarshalText());
  if (m.Frequency != 0) {
    w.Key("frequency");
    w.Float32(m.Frequency);
  }
  if (!m.Modulation.empty()) {
    w.Key("modulation");
    w.String(m.Modulation);
  }
  if (!m.DataRate.empty()) {
    w.Key("data_rate");
    w.String(m.DataRate);
  }
  if (m.Bitrate != 0) {
    w.Key("bit_rate");
    w.Uint(m.Bitrate);
  }
  if (m.Airtime != 0) {
    w.Key("airtime");
    w.Int(m.Airtime);
  }
  if (!m.CodingRate.empty()) {
    w.Key("coding_rate");
    w.String(m.CodingRate);
  }
  if (!m.Gateways.empty()) {
    w.Key("gateways");
    w.BeginArray();
    for (const GatewayMetadata& g : m.Gateways) WriteGateway(w, g);
    w.EndArray();
  }
  WriteLocation(w, m);
  w.EndObject();
}

namespace {

constexpr std::string_view kMetadataKeys[] = {
    "time",     "frequency",         "modulation",     "data_rate", "bit_rate",
    "airtime",  "coding_rate",       "gateways",       "latitude",  "longitude",
    "altitude", "location_accuracy", "location_source"};

trevalon::Error ReadGateways(const Doc& v, std::vector<GatewayMetadata>& out) {
  if (v.is_null()) {
    out.clear();
    return trevalon::Error();
  }
  if (!v.is_array()) {
    return json::CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(),
                                 {"Metadata", "gateways", "[]GatewayMetadata"});
  }
  std::vector<GatewayMetadata> gateways(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (auto err = ReadGateway(v[i], gateways[i]); err) return err;
  }
  out = std::move(gateways);
  return trevalon::Error();
}

}  // namespace

trevalon::Error ReadMetadata(const Doc& v, Metadata& m) {
  constexpr std::string_view kRecord = "Metadata";
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [key, value] : v.items()) {
    std::size_t index = json::FindField(kMetadataKeys, key);
    trevalon::Error err;
    switch (index) {
      case 0:
        err = json::ReadText(value, m.Time, {kRecord, "time", "JSONTime"});
        break;
      case 1:
        err = json::ReadFloat32(value, m.Frequency, {kRecord, "frequency", "float32"});
        break;
      case 2:
        err = json::ReadString(value, m.Modulation, {kRecord, "modulation", "string"});
        break;
      case 3:
        err = json::ReadString(value, m.DataRate, {kRecord, "data_rate", "string"});
        break;
      case 4:
        err = json::ReadUnsigned(value, m.Bitrate, {kRecord, "bit_rate", "uint32"});
        break;
      case 5:
        err = json::ReadSigned(value, m.Airtime, {kRecord, "airtime", "Duration"});
        break;
      case 6:
        err = json::ReadString(value, m.CodingRate, {kRecord, "coding_rate", "string"});
        break;
      case 7:
        err = ReadGateways(value, m.Gateways);
        break;
      default:
        if (index < std::size(kMetadataKeys)) err = ReadLocationKey(index - 8, value, m, kRecord);
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

void WriteDownlink(Writer& w, const DownlinkMessage& d) {
  w.BeginObject();
  if (!d.AppID.empty()) {
    w.Key("app_id");
    w.String(d.AppID);
  }
  if (!d.DevID.empty()) {
    w.Key("dev_id");
    w.String(d.DevID);
  }
  w.Key("port");
  w.Uint(d.FPort);
  if (d.Confirmed) {
    w.Key("confirmed");
    w.Bool(true);
  }
  if (!d.Schedule.empty()) {
    w.Key("schedule");
    w.String(d.Schedule);
  }
  if (d.PayloadRaw && !d.PayloadRaw->empty()) {
    w.Key("payload_raw");
    w.Base64(*d.PayloadRaw);
  }
  if (!d.PayloadFields.empty()) {
    w.Key("payload_fields");
    w.BeginObject();
    for (const auto& [name, value] : d.PayloadFields) {
      w.Key(name);
      w.Any(value);
    }
    w.EndObject();
  }
  w.EndObject();
}

namespace {

constexpr std::string_view kDownlinkKeys[] = {
    "app_id", "dev_id", "port", "confirmed", "schedule", "payload_raw", "payload_fields"};

}  // namespace

trevalon::Error ReadDownlink(const Doc& v, DownlinkMessage& d) {
  constexpr std::string_view kRecord = "DownlinkMessage";
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [key, value] : v.items()) {
    trevalon::Error err;
    switch (json::FindField(kDownlinkKeys, key)) {
      case 0:
        err = json::ReadString(value, d.AppID, {kRecord, "app_id", "string"});
        break;
      case 1:
        err = json::ReadString(value, d.DevID, {kRecord, "dev_id", "string"});
        break;
      case 2:
        err = json::ReadUnsigned(value, d.FPort, {kRecord, "port", "uint8"});
        break;
      case 3:
        err = json::ReadBool(value, d.Confirmed, {kRecord, "confirmed", "bool"});
        break;
      case 4:
        err = json::ReadString(value, d.Schedule, {kRecord, "schedule", "ScheduleType"});
        break;
      case 5:
        err = json::ReadBytes(value, d.PayloadRaw, {kRecord, "payload_raw", "[]uint8"});
        break;
      case 6:
        err = json::ReadAnyMap(value, d.PayloadFields,
                               {kRecord, "payload_fields", "map[string]interface {}"});
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

}  // namespace records_json

namespace {

using json::Doc;
using json::Writer;

constexpr std::string_view kUplinkKeys[] = {
    "app_id",   "dev_id",      "hardware_serial", "port",     "counter",   "confirmed",
    "is_retry", "payload_raw", "payload_fields",  "metadata", "attributes"};

constexpr std::string_view kActivationKeys[] = {"app_id",  "dev_id",   "app_eui",
                                                "dev_eui", "dev_addr", "metadata"};

}  // namespace

Result<std::string> UplinkMessage::MarshalJSON() const {
  Writer w;
  w.BeginObject();
  if (!AppID.empty()) {
    w.Key("app_id");
    w.String(AppID);
  }
  if (!DevID.empty()) {
    w.Key("dev_id");
    w.String(DevID);
  }
  if (!HardwareSerial.empty()) {
    w.Key("hardware_serial");
    w.String(HardwareSerial);
  }
  w.Key("port");
  w.Uint(FPort);
  w.Key("counter");
  w.Uint(FCnt);
  if (Confirmed) {
    w.Key("confirmed");
    w.Bool(true);
  }
  if (IsRetry) {
    w.Key("is_retry");
    w.Bool(true);
  }
  w.Key("payload_raw");
  if (PayloadRaw) {
    w.Base64(*PayloadRaw);
  } else {
    w.Null();
  }
  if (!PayloadFields.empty()) {
    w.Key("payload_fields");
    w.BeginObject();
    for (const auto& [name, value] : PayloadFields) {
      w.Key(name);
      w.Any(value);
    }
    w.EndObject();
  }
  w.Key("metadata");
  records_json::WriteMetadata(w, Metadata);
  if (!Attributes.empty()) {
    w.Key("attributes");
    w.BeginObject();
    for (const auto& [name, value] : Attributes) {
      w.Key(name);
      w.String(value);
    }
    w.EndObject();
  }
  w.EndObject();
  return w.Finish();
}

trevalon::Error UplinkMessage::UnmarshalJSON(std::string_view text) {
  constexpr std::string_view kRecord = "UplinkMessage";
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  const Doc& v = *doc;
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [key, value] : v.items()) {
    trevalon::Error err;
    switch (json::FindField(kUplinkKeys, key)) {
      case 0:
        err = json::ReadString(value, AppID, {kRecord, "app_id", "string"});
        break;
      case 1:
        err = json::ReadString(value, DevID, {kRecord, "dev_id", "string"});
        break;
      case 2:
        err = json::ReadString(value, HardwareSerial, {kRecord, "hardware_serial", "string"});
        break;
      case 3:
        err = json::ReadUnsigned(value, FPort, {kRecord, "port", "uint8"});
        break;
      case 4:
        err = json::ReadUnsigned(value, FCnt, {kRecord, "counter", "uint32"});
        break;
      case 5:
        err = json::ReadBool(value, Confirmed, {kRecord, "confirmed", "bool"});
        break;
      case 6:
        err = json::ReadBool(value, IsRetry, {kRecord, "is_retry", "bool"});
        break;
      case 7:
        err = json::ReadBytes(value, PayloadRaw, {kRecord, "payload_raw", "[]uint8"});
        break;
      case 8:
        err = json::ReadAnyMap(value, PayloadFields,
                               {kRecord, "payload_fields", "map[string]interface {}"});
        break;
      case 9:
        err = records_json::ReadMetadata(value, Metadata);
        break;
      case 10:
        err = json::ReadStringMap(value, Attributes, {kRecord, "attributes", "map[string]string"});
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

Result<std::string> DownlinkMessage::MarshalJSON() const {
  Writer w;
  records_json::WriteDownlink(w, *this);
  return w.Finish();
}

trevalon::Error DownlinkMessage::UnmarshalJSON(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  return records_json::ReadDownlink(*doc, *this);
}

Result<std::string> Activation::MarshalJSON() const {
  Writer w;
  w.BeginObject();
  if (!AppID.empty()) {
    w.Key("app_id");
    w.String(AppID);
  }
  if (!DevID.empty()) {
    w.Key("dev_id");
    w.String(DevID);
  }
  w.Key("app_eui");
  w.String(AppEUI.String());
  w.Key("dev_eui");
  w.String(DevEUI.String());
  w.Key("dev_addr");
  w.String(DevAddr.String());
  w.Key("metadata");
  records_json::WriteMetadata(w, Metadata);
  w.EndObject();
  return w.Finish();
}

trevalon::Error Activation::UnmarshalJSON(std::string_view text) {
  constexpr std::string_view kRecord = "Activation";
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  const Doc& v = *doc;
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [key, value] : v.items()) {
    trevalon::Error err;
    switch (json::FindField(kActivationKeys, key)) {
      case 0:
        err = json::ReadString(value, AppID, {kRecord, "app_id", "string"});
        break;
      case 1:
        err = json::ReadString(value, DevID, {kRecord, "dev_id", "string"});
        break;
      case 2:
        err = json::ReadText(value, AppEUI, {kRecord, "app_eui", "AppEUI"});
        break;
      case 3:
        err = json::ReadText(value, DevEUI, {kRecord, "dev_eui", "DevEUI"});
        break;
      case 4:
        err = json::ReadText(value, DevAddr, {kRecord, "dev_addr", "DevAddr"});
        break;
      case 5:
        err = records_json::ReadMetadata(value, Metadata);
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

}  // namespace trevalon::core
