/*
 * Turns seed descriptions, either a JSON document or a short colon-separated text, into
 * applications with their devices, and writes devices out as JSON. ParseSeeds hands each entry to
 * ParseApplication, which either has MakeDevices generate a number of devices or reads a list
 * through ParseDevice. The first error ends the whole parse, so a caller never gets a partial
 * list. DevicesJSON uses the field names that ParseDevice reads, so its output can serve as a
 * "devices" list again.
 */
#include "testing/network/seeds.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "testing/network/ids.h"
#include "testing/network/local_network.h"

namespace trevalon::testkit::network {
namespace {

using nlohmann::json;

// Bounds a requested number of devices, in the JSON and in the short form alike; devices listed
// one by one are not counted against it.
constexpr int kMaxDevices = 100000;

// Decodes exactly `length` bytes, so the text must have twice as many digits, in either case:
// "00fF" with length 2 gives the bytes 0x00 and 0xFF. Error messages name the field but do not
// repeat its value.
Result<std::string> FromHex(const json& value, std::string_view key, std::size_t length) {
  if (!value.is_string()) return Error::New("seeds: " + std::string(key) + " must be a hex text");
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 2 * length) {
    return Error::New("seeds: " + std::string(key) + " must have " + std::to_string(2 * length) +
                      " hex digits");
  }
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, v, 16);
    // from_chars stops quietly at the first character that is no hex digit: "1G" would give 1.
    // Only when it has read both characters is the pair accepted.
    if (ec != std::errc() || ptr != text.data() + 2 * i + 2) {
      return Error::New("seeds: " + std::string(key) + " is not hex");
    }
    out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xA5 is negative and would give a negative index below.
    // As unsigned it splits into 10 and 5, hence "A5".
    auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The application ID comes from the enclosing entry and goes into both the outer record and the
// LoRaWAN part, as does dev_id. Absent optional fields keep their protobuf defaults, and unknown
// keys are ignored.
Result<::handler::Device> ParseDevice(const std::string& app_id, const json& j) {
  if (!j.is_object()) return Error::New("seeds: a device must be an object");
  ::handler::Device d;
  auto* lw = d.mutable_lorawan_device();
  d.set_app_id(app_id);
  lw->set_app_id(app_id);
  // Both EUIs start at their full length of eight bytes; the other hex fields stay empty when the
  // seed leaves them out.
  lw->set_app_eui(std::string(8, '\0'));
  lw->set_dev_eui(std::string(8, '\0'));
  // Ties a JSON key to its byte length and the generated setter, so one loop can handle all the
  // hex fields.
  struct HexField {
    const char* key;
    std::size_t length;
    void (::lorawan::Device::*set)(const std::string&);
  };
  static const HexField kHex[] = {
      {"app_eui", 8, &::lorawan::Device::set_app_eui},
      {"dev_eui", 8, &::lorawan::Device::set_dev_eui},
      {"dev_addr", 4, &::lorawan::Device::set_dev_addr},
      {"nwk_s_key", 16, &::lorawan::Device::set_nwk_s_key},
      {"app_s_key", 16, &::lorawan::Device::set_app_s_key},
      {"app_key", 16, &::lorawan::Device::set_app_key},
  };
  // A value of the wrong type makes get throw; the catch below turns that into an ordinary Error.
  try {
    // On a const json, operator[] with a missing key is undefined behaviour, so each access in
    // this function comes after a contains check.
    if (!j.contains("dev_id") || !j["dev_id"].is_string()) {
      return Error::New("seeds: a device needs a dev_id");
    }
    d.set_dev_id(j["dev_id"].get<std::string>());
    if (!ValidID(d.dev_id())) return Error::New("seeds: invalid dev_id " + d.dev_id());
    lw->set_dev_id(d.dev_id());
    for (const auto& f : kHex) {
      if (!j.contains(f.key)) continue;
      TREVALON_ASSIGN_OR_RETURN(auto bytes, FromHex(j[f.key], f.key, f.length));
      (lw->*f.set)(bytes);
    }
    if (j.contains("description")) d.set_description(j["description"].get<std::string>());
    if (j.contains("latitude")) d.set_latitude(j["latitude"].get<float>());
    if (j.contains("longitude")) d.set_longitude(j["longitude"].get<float>());
    if (j.contains("altitude")) d.set_altitude(j["altitude"].get<std::int32_t>());
    if (j.contains("attributes")) {
      for (const auto& [k, v] : j["attributes"].items()) {
        (*d.mutable_attributes())[k] = v.get<std::string>();
      }
    }
    if (j.contains("f_cnt_up")) lw->set_f_cnt_up(j["f_cnt_up"].get<std::uint32_t>());
    if (j.contains("f_cnt_down")) lw->set_f_cnt_down(j["f_cnt_down"].get<std::uint32_t>());
    if (j.contains("disable_f_cnt_check")) {
      lw->set_disable_f_cnt_check(j["disable_f_cnt_check"].get<bool>());
    }
    if (j.contains("uses32_bit_f_cnt")) lw->set_uses32_bit_f_cnt(j["uses32_bit_f_cnt"].get<bool>());
    if (j.contains("activation_constraints")) {
      lw->set_activation_constraints(j["activation_constraints"].get<std::string>());
    }
  } catch (const json::exception& e) {
    return Error::New(std::string("seeds: ") + e.what());
  }
  return d;
}

Result<SeedApplication> ParseApplication(const json& j) {
  if (!j.is_object()) return Error::New("seeds: an application must be an object");
  SeedApplication app;
  try {
    // An absent key gives the empty default, which the checks below deal with; a key of another
    // type throws and ends in the catch.
    app.app_id = j.value("app_id", "");
    app.access_key = j.value("access_key", "");
    if (!ValidID(app.app_id)) return Error::New("seeds: invalid app_id \"" + app.app_id + "\"");
    if (app.access_key.empty()) return Error::New("seeds: " + app.app_id + " needs an access_key");
    if (!j.contains("devices")) return app;
    const auto& devices = j["devices"];
    // A whole number asks for that many generated devices. 3.0 is a floating-point value in JSON
    // terms and ends in the error of the last branch.
    if (devices.is_number_integer()) {
      int n = devices.get<int>();
      if (n < 0 || n > kMaxDevices) return Error::New("seeds: too many devices");
      app.devices = MakeDevices(app.app_id, n);
    } else if (devices.is_array()) {
      for (const auto& d : devices) {
        TREVALON_ASSIGN_OR_RETURN(auto device, ParseDevice(app.app_id, d));
        app.devices.push_back(std::move(device));
      }
    } else {
      return Error::New("seeds: devices must be a number or a list");
    }
  } catch (const json::exception& e) {
    return Error::New(std::string("seeds: ") + e.what());
  }
  return app;
}

}  // namespace

Result<std::vector<SeedApplication>> ParseSeeds(std::string_view json_text) {
  // With exceptions switched off, malformed text gives a discarded value. The condition tests that
  // and the object type first, before it looks up the list.
  json j = json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("applications") ||
      !j["applications"].is_array()) {
    return Error::New("seeds: expected an object with a list \"applications\"");
  }
  std::vector<SeedApplication> out;
  for (const auto& a : j["applications"]) {
    TREVALON_ASSIGN_OR_RETURN(auto app, ParseApplication(a));
    out.push_back(std::move(app));
  }
  return out;
}

// Splits at the first colon and, for the number of devices, at the last one, so a key may contain
// colons only if a number follows: "app:a:b:2" gives the key "a:b" and 2 devices, while "app:a:b"
// fails because "b" is no number.
Result<SeedApplication> ParseSeedFlag(std::string_view text) {
  auto first = text.find(':');
  if (first == std::string_view::npos) {
    return Error::New("seeds: expected APP_ID:ACCESS_KEY[:DEVICES], got " + std::string(text));
  }
  SeedApplication app;
  app.app_id = std::string(text.substr(0, first));
  auto rest = text.substr(first + 1);
  int count = 0;
  if (auto second = rest.rfind(':'); second != std::string_view::npos) {
    auto digits = rest.substr(second + 1);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // The pointer check refuses trailing text such as "3x"; an empty number or one too large for
    // an int already sets ec.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || count < 0 ||
        count > kMaxDevices) {
      return Error::New("seeds: invalid number of devices " + std::string(digits));
    }
    rest = rest.substr(0, second);
  }
  app.access_key = std::string(rest);
  if (!ValidID(app.app_id)) return Error::New("seeds: invalid app_id \"" + app.app_id + "\"");
  if (app.access_key.empty()) return Error::New("seeds: " + app.app_id + " needs an access key");
  app.devices = MakeDevices(app.app_id, count);
  return app;
}

std::string DevicesJSON(const std::vector<::handler::Device>& devices) {
  json out = json::array();
  for (const auto& d : devices) {
    const auto& lw = d.lorawan_device();
    json j = json::object();
    j["dev_id"] = d.dev_id();
    // Raw bytes are written as hex because JSON strings must be UTF-8, and dump throws on anything
    // else.
    j["app_eui"] = ToHex(lw.app_eui());
    j["dev_eui"] = ToHex(lw.dev_eui());
    // An empty field is left out, since FromHex would refuse an empty text where it expects eight
    // digits. The keys below follow the same rule.
    if (!lw.dev_addr().empty()) j["dev_addr"] = ToHex(lw.dev_addr());
    if (!lw.nwk_s_key().empty()) j["nwk_s_key"] = ToHex(lw.nwk_s_key());
    if (!lw.app_s_key().empty()) j["app_s_key"] = ToHex(lw.app_s_key());
    if (!lw.app_key().empty()) j["app_key"] = ToHex(lw.app_key());
    j["description"] = d.description();
    j["latitude"] = d.latitude();
    j["longitude"] = d.longitude();
    j["altitude"] = d.altitude();
    json attributes = json::object();
    for (const auto& [k, v] : d.attributes()) attributes[k] = v;
    j["attributes"] = attributes;
    j["f_cnt_up"] = lw.f_cnt_up();
    j["f_cnt_down"] = lw.f_cnt_down();
    j["disable_f_cnt_check"] = lw.disable_f_cnt_check();
    j["uses32_bit_f_cnt"] = lw.uses32_bit_f_cnt();
    j["activation_constraints"] = lw.activation_constraints();
    // For the reader's information only: ParseDevice does not read it back.
    j["last_seen"] = lw.last_seen();
    out.push_back(std::move(j));
  }
  return out.dump(2);
}

}  // namespace trevalon::testkit::network
