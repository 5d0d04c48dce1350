#include "core/types/event_data.h"

#include <iterator>

#include "core/types/records_json.h"

namespace trevalon::core {

namespace {

using json::Doc;
using json::Writer;

void WriteError(Writer& w, const ErrorEventData& e) {
  if (!e.Error.empty()) {
    w.Key("error");
    w.String(e.Error);
  }
}

void WriteConfig(Writer& w, const DownlinkEventConfigInfo& c) {
  w.BeginObject();
  if (!c.Modulation.empty()) {
    w.Key("modulation");
    w.String(c.Modulation);
  }
  if (!c.DataRate.empty()) {
    w.Key("data_rate");
    w.String(c.DataRate);
  }
  if (c.BitRate != 0) {
    w.Key("bit_rate");
    w.Uint(c.BitRate);
  }
  if (c.Airtime != 0) {
    w.Key("airtime");
    w.Int(c.Airtime);
  }
  if (c.FCnt != 0) {
    w.Key("counter");
    w.Uint(c.FCnt);
  }
  if (c.Frequency != 0) {
    w.Key("frequency");
    w.Uint(c.Frequency);
  }
  if (c.Power != 0) {
    w.Key("power");
    w.Int(c.Power);
  }
  w.EndObject();
}

constexpr std::string_view kConfigKeys[] = {"modulation", "data_rate", "bit_rate", "airtime",
                                            "counter",    "frequency", "power"};

trevalon::Error ReadConfig(const Doc& v, std::optional<DownlinkEventConfigInfo>& out) {
  constexpr std::string_view kRecord = "DownlinkEventConfigInfo";
  if (v.is_null()) {
    out.reset();
    return trevalon::Error();
  }
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  DownlinkEventConfigInfo& c = out ? *out : out.emplace();
  for (const auto& [key, value] : v.items()) {
    trevalon::Error err;
    switch (json::FindField(kConfigKeys, key)) {
      case 0:
        err = json::ReadString(value, c.Modulation, {kRecord, "modulation", "string"});
        break;
      case 1:
        err = json::ReadString(value, c.DataRate, {kRecord, "data_rate", "string"});
        break;
      case 2:
        err = json::ReadUnsigned(value, c.BitRate, {kRecord, "bit_rate", "uint64"});
        break;
      case 3:
        err = json::ReadSigned(value, c.Airtime, {kRecord, "airtime", "Duration"});
        break;
      case 4:
        err = json::ReadUnsigned(value, c.FCnt, {kRecord, "counter", "uint64"});
        break;
      case 5:
        err = json::ReadUnsigned(value, c.Frequency, {kRecord, "frequency", "uint64"});
        break;
      case 6:
        err = json::ReadSigned(value, c.Power, {kRecord, "power", "int64"});
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

// Parses the text and checks that it holds an object (or null, which reads nothing).
Result<Doc> ParseObject(std::string_view text, std::string_view record) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  if (!doc->is_null() && !doc->is_object()) return json::NotAnObject(*doc, record);
  return doc;
}

constexpr std::string_view kActivationKeys[] = {"error", "app_eui", "dev_eui", "dev_addr",
                                                "metadata"};
constexpr std::string_view kDownlinkKeys[] = {"error", "payload", "message", "gateway_id",
                                              "config"};

}  // namespace

Result<std::string> ErrorEventData::MarshalJSON() const {
  Writer w;
  w.BeginObject();
  WriteError(w, *this);
  w.EndObject();
  return w.Finish();
}

trevalon::Error ErrorEventData::UnmarshalJSON(std::string_view text) {
  constexpr std::string_view kRecord = "ErrorEventData";
  auto doc = ParseObject(text, kRecord);
  if (!doc.ok()) return doc.error();
  if (doc->is_null()) return trevalon::Error();
  constexpr std::string_view kKeys[] = {"error"};
  for (const auto& [key, value] : doc->items()) {
    if (json::FindField(kKeys, key) != 0) continue;
    if (auto err = json::ReadString(value, Error, {kRecord, "error", "string"}); err) return err;
  }
  return trevalon::Error();
}

Result<std::string> ActivationEventData::MarshalJSON() const {
  Writer w;
  w.BeginObject();
  WriteError(w, *this);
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

trevalon::Error ActivationEventData::UnmarshalJSON(std::string_view text) {
  constexpr std::string_view kRecord = "ActivationEventData";
  auto doc = ParseObject(text, kRecord);
  if (!doc.ok()) return doc.error();
  if (doc->is_null()) return trevalon::Error();
  for (const auto& [key, value] : doc->items()) {
    trevalon::Error err;
    switch (json::FindField(kActivationKeys, key)) {
      case 0:
        err = json::ReadString(value, Error, {kRecord, "error", "string"});
        break;
      case 1:
        err = json::ReadText(value, AppEUI, {kRecord, "app_eui", "AppEUI"});
        break;
      case 2:
        err = json::ReadText(value, DevEUI, {kRecord, "dev_eui", "DevEUI"});
        break;
      case 3:
        err = json::ReadText(value, DevAddr, {kRecord, "dev_addr", "DevAddr"});
        break;
      case 4:
        err = records_json::ReadMetadata(value, Metadata);
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

Result<std::string> DownlinkEventData::MarshalJSON() const {
  Writer w;
  w.BeginObject();
  WriteError(w, *this);
  if (!Payload.empty()) {
    w.Key("payload");
    w.Base64(Payload);
  }
  if (Message) {
    w.Key("message");
    records_json::WriteDownlink(w, *Message);
  }
  if (!GatewayID.empty()) {
    w.Key("gateway_id");
    w.String(GatewayID);
  }
  if (Config) {
    w.Key("config");
    WriteConfig(w, *Config);
  }
  w.EndObject();
  return w.Finish();
}

trevalon::Error DownlinkEventData::UnmarshalJSON(std::string_view text) {
  constexpr std::string_view kRecord = "DownlinkEventData";
  auto doc = ParseObject(text, kRecord);
  if (!doc.ok()) return doc.error();
  if (doc->is_null()) return trevalon::Error();
  for (const auto& [key, value] : doc->items()) {
    trevalon::Error err;
    switch (json::FindField(kDownlinkKeys, key)) {
      case 0:
        err = json::ReadString(value, Error, {kRecord, "error", "string"});
        break;
      case 1:
        err = json::ReadBytes(value, Payload, {kRecord, "payload", "[]uint8"});
        break;
      case 2:
        if (value.is_null()) {
          Message.reset();
        } else {
          if (!Message) Message.emplace();
          err = records_json::ReadDownlink(value, *Message);
        }
        break;
      case 3:
        err = json::ReadString(value, GatewayID, {kRecord, "gateway_id", "string"});
        break;
      case 4:
        err = ReadConfig(value, Config);
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return trevalon::Error();
}

Result<std::string> MarshalEventData(const EventData& data) {
  return std::visit([](const auto& record) { return record.MarshalJSON(); }, data);
}

trevalon::Error UnmarshalEventData(std::string_view json, EventData& data) {
  return std::visit([json](auto& record) { return record.UnmarshalJSON(json); }, data);
}

}  // namespace trevalon::core
