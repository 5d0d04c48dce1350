#include "app-sdk/device.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "app-sdk/device_manager.h"
#include "core/format/format.h"
#include "shared-utils/random/random.h"

namespace trevalon::sdk {

Device SparseDevice::AsDevice() const { return Device(*this); }

std::vector<Device> AsDevices(const DeviceList& list) {
  std::vector<Device> out;
  out.reserve(list.size());
  for (const SparseDevice& d : list) out.push_back(d.AsDevice());
  return out;
}

std::string AddActivationConstraint(std::string_view constraints, std::string_view name) {
  if (constraints.empty()) return std::string(name);
  std::string_view rest = constraints;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == name) return std::string(constraints);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::string out(constraints);
  out.push_back(',');
  out.append(name);
  return out;
}

void Device::SetManager(std::shared_ptr<DeviceManager> manager) {
  if (manager_ == manager) return;
  if (manager_ != nullptr) Panic("vkl-sdk: you can not change the device manager");
  manager_ = std::move(manager);
}

Error Device::Update() {
  if (manager_ == nullptr) Panic("vkl-sdk: you can not update new devices");
  return manager_->Set(*this);
}

Error Device::Delete() {
  if (manager_ == nullptr) Panic("vkl-sdk: you can not update new devices");
  return manager_->Delete(DevID);
}

Error Device::PersonalizeRandom() {
  return PersonalizeFunc([](const core::DevAddr&) {
    std::pair<core::NwkSKey, core::AppSKey> keys;
    random::FillBytes(std::span<std::uint8_t>(keys.first.data(), core::NwkSKey::kLength));
    random::FillBytes(std::span<std::uint8_t>(keys.second.data(), core::AppSKey::kLength));
    return keys;
  });
}

Error Device::Personalize(const core::NwkSKey& nwk_s_key, const core::AppSKey& app_s_key) {
  return PersonalizeFunc(
      [&](const core::DevAddr&) { return std::make_pair(nwk_s_key, app_s_key); });
}

// --- JSON ---

namespace {

using Json = nlohmann::json;
using Nanoseconds = std::chrono::nanoseconds;

constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

void AppendKey(std::string& out, std::string_view key) {
  if (out.size() > 1) out.push_back(',');
  format::AppendQuoteJSON(out, key);
  out.push_back(':');
}

void AppendDecimal(std::string& out, std::int64_t v) { out += std::to_string(v); }

void AppendTwo(std::string& out, long v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// RFC 3339 with the fraction's trailing zeros left out, in the local time zone: "Z" when its offset
// is zero.
std::string FormatTime(const Timestamp& t) {
  if (!t) return std::string(kZeroTime);
  const std::int64_t ns = t->time_since_epoch().count();
  std::int64_t seconds = ns / 1'000'000'000;
  std::int64_t fraction = ns % 1'000'000'000;
  if (fraction < 0) {
    fraction += 1'000'000'000;
    --seconds;
  }
  const auto tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char head[40];
  std::snprintf(head, sizeof head, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = head;
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
    std::string_view f = digits;
    while (f.back() == '0') f.remove_suffix(1);
    out.push_back('.');
    out.append(f);
  }
  const long offset_minutes = tm.tm_gmtoff / 60;
  if (offset_minutes == 0) {
    out.push_back('Z');
  } else {
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    out.push_back(offset_minutes < 0 ? '-' : '+');
    AppendTwo(out, magnitude / 60);
    out.push_back(':');
    AppendTwo(out, magnitude % 60);
  }
  return out;
}

Error TimeParseError(std::string_view text) {
  return Error::New("parsing time " + format::Quote(text) + " as " + format::Quote(kRFC3339));
}

// Reads `n` digits at `pos`.
bool Digits(std::string_view text, std::size_t pos, std::size_t n, int& value) {
  if (pos + n > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

Result<Timestamp> ParseTime(std::string_view text) {
  if (text == kZeroTime) return Timestamp();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' ||
      !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute) ||
      text[16] != ':' || !Digits(text, 17, 2, second)) {
    return TimeParseError(text);
  }
  std::size_t pos = 19;
  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (n < 9) fraction = fraction * 10 + (text[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return TimeParseError(text);
    for (; n < 9; ++n) fraction *= 10;
  }
  std::int64_t offset_seconds = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh = 0, om = 0;
    if (!Digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !Digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return TimeParseError(text);
    }
    offset_seconds = (std::int64_t{oh} * 60 + om) * 60;
    if (text[pos] == '-') offset_seconds = -offset_seconds;
    pos += 6;
  } else {
    return TimeParseError(text);
  }
  if (pos != text.size()) return TimeParseError(text);
  const std::chrono::year_month_day ymd{std::chrono::year(year),
                                        std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return TimeParseError(text);
  const std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
  const std::int64_t seconds = days * 86400 + std::int64_t{hour} * 3600 +
                               std::int64_t{minute} * 60 + second - offset_seconds;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (seconds > kLimit || seconds < -kLimit) {
    return Error::New("parsing time " + format::Quote(text) + ": out of range");
  }
  return Timestamp(
      std::chrono::sys_time<Nanoseconds>(Nanoseconds(seconds * 1'000'000'000 + fraction)));
}

Error AppendSparse(std::string& out, const SparseDevice& d) {
  AppendKey(out, "app_id");
  format::AppendQuoteJSON(out, d.AppID);
  AppendKey(out, "dev_id");
  format::AppendQuoteJSON(out, d.DevID);
  AppendKey(out, "app_eui");
  format::AppendQuoteJSON(out, d.AppEUI.String());
  AppendKey(out, "dev_eui");
  format::AppendQuoteJSON(out, d.DevEUI.String());
  if (!d.Description.empty()) {
    AppendKey(out, "description");
    format::AppendQuoteJSON(out, d.Description);
  }
  auto optional = [&out](std::string_view key, const auto& value) {
    if (!value) return;
    AppendKey(out, key);
    format::AppendQuoteJSON(out, value->String());
  };
  optional("dev_addr", d.DevAddr);
  optional("nwk_s_key", d.NwkSKey);
  optional("app_s_key", d.AppSKey);
  optional("app_key", d.AppKey);
  // NaN compares unequal to zero, so it is written and fails, as it has no JSON form.
  if (d.Latitude != 0) {
    AppendKey(out, "latitude");
    if (auto err = format::AppendJSONFloat(out, d.Latitude, 32); err) return err;
  }
  if (d.Longitude != 0) {
    AppendKey(out, "longitude");
    if (auto err = format::AppendJSONFloat(out, d.Longitude, 32); err) return err;
  }
  if (d.Altitude != 0) {
    AppendKey(out, "altitude");
    AppendDecimal(out, d.Altitude);
  }
  if (!d.Attributes.empty()) {
    AppendKey(out, "attributes");
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : d.Attributes) {
      if (!first) out.push_back(',');
      first = false;
      format::AppendQuoteJSON(out, k);
      out.push_back(':');
      format::AppendQuoteJSON(out, v);
    }
    out.push_back('}');
  }
  return Error();
}

void AppendFull(std::string& out, const Device& d) {
  AppendKey(out, "f_cnt_up");
  AppendDecimal(out, d.FCntUp);
  AppendKey(out, "f_cnt_down");
  AppendDecimal(out, d.FCntDown);
  AppendKey(out, "disable_f_cnt_check");
  out.append(format::FormatBool(d.DisableFCntCheck));
  AppendKey(out, "uses32_bit_f_cnt");
  out.append(format::FormatBool(d.Uses32BitFCnt));
  AppendKey(out, "activation_constraints");
  format::AppendQuoteJSON(out, d.ActivationConstraints);
  AppendKey(out, "last_seen");
  format::AppendQuoteJSON(out, FormatTime(d.LastSeen));
}

Error TypeError(const Json& value, std::string_view type_name) {
  return core::JSONNotAString(value.type_name(), type_name);
}

Error ReadString(const Json& v, std::string& out) {
  if (!v.is_string()) return TypeError(v, "string");
  out = v.get<std::string>();
  return Error();
}

template <class T>
Error ReadInteger(const Json& v, T& out, std::string_view type_name) {
  if (!v.is_number_integer()) return TypeError(v, type_name);
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return TypeError(v, type_name);
    }
    out = static_cast<T>(u);
    return Error();
  }
  const auto i = v.get<std::int64_t>();
  if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return TypeError(v, type_name);
  }
  out = static_cast<T>(i);
  return Error();
}

Error ReadFloat(const Json& v, float& out) {
  if (!v.is_number()) return TypeError(v, "float32");
  out = static_cast<float>(v.get<double>());
  return Error();
}

Error ReadBool(const Json& v, bool& out) {
  if (!v.is_boolean()) return TypeError(v, "bool");
  out = v.get<bool>();
  return Error();
}

template <class T>
Error ReadText(const Json& v, T& out) {
  try {
    from_json(v, out);
  } catch (const core::JSONValueError& e) {
    return e.error();
  }
  return Error();
}

// Null clears an optional value, as it makes a pointer nil.
template <class T>
Error ReadOptional(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return Error();
  }
  T value = out.value_or(T());
  if (auto err = ReadText(v, value); err) return err;
  out = value;
  return Error();
}

Error ReadAttributes(const Json& v, std::map<std::string, std::string>& out) {
  if (!v.is_object()) return TypeError(v, "map[string]string");
  for (const auto& [k, item] : v.items()) {
    if (item.is_null()) {
      out[k];
      continue;
    }
    if (auto err = ReadString(item, out[k]); err) return err;
  }
  return Error();
}

Error ReadSparse(const Json& obj, SparseDevice& d) {
  for (const auto& [key, v] : obj.items()) {
    Error err;
    if (key == "dev_addr") {
      err = ReadOptional(v, d.DevAddr);
    } else if (key == "nwk_s_key") {
      err = ReadOptional(v, d.NwkSKey);
    } else if (key == "app_s_key") {
      err = ReadOptional(v, d.AppSKey);
    } else if (key == "app_key") {
      err = ReadOptional(v, d.AppKey);
    } else if (v.is_null()) {
      continue;
    } else if (key == "app_id") {
      err = ReadString(v, d.AppID);
    } else if (key == "dev_id") {
      err = ReadString(v, d.DevID);
    } else if (key == "app_eui") {
      err = ReadText(v, d.AppEUI);
    } else if (key == "dev_eui") {
      err = ReadText(v, d.DevEUI);
    } else if (key == "description") {
      err = ReadString(v, d.Description);
    } else if (key == "latitude") {
      err = ReadFloat(v, d.Latitude);
    } else if (key == "longitude") {
      err = ReadFloat(v, d.Longitude);
    } else if (key == "altitude") {
      err = ReadInteger(v, d.Altitude, "int32");
    } else if (key == "attributes") {
      err = ReadAttributes(v, d.Attributes);
    }
    if (err) return err;
  }
  return Error();
}

Error ReadFull(const Json& obj, Device& d) {
  for (const auto& [key, v] : obj.items()) {
    if (v.is_null()) continue;
    Error err;
    if (key == "f_cnt_up") {
      err = ReadInteger(v, d.FCntUp, "uint32");
    } else if (key == "f_cnt_down") {
      err = ReadInteger(v, d.FCntDown, "uint32");
    } else if (key == "disable_f_cnt_check") {
      err = ReadBool(v, d.DisableFCntCheck);
    } else if (key == "uses32_bit_f_cnt") {
      err = ReadBool(v, d.Uses32BitFCnt);
    } else if (key == "activation_constraints") {
      err = ReadString(v, d.ActivationConstraints);
    } else if (key == "last_seen") {
      std::string text;
      err = ReadString(v, text);
      if (!err) {
        auto t = ParseTime(text);
        if (t.ok()) {
          d.LastSeen = *t;
        } else {
          err = t.error();
        }
      }
    }
    if (err) return err;
  }
  return Error();
}

Result<Json> ParseObject(std::string_view json, std::string_view type_name) {
  Json obj;
  try {
    obj = Json::parse(json.begin(), json.end());
  } catch (const std::exception& e) {
    return Error::New(e.what());
  }
  if (!obj.is_object() && !obj.is_null()) return TypeError(obj, type_name);
  return obj;
}

}  // namespace

Result<std::string> MarshalJSON(const SparseDevice& device) {
  std::string out = "{";
  if (auto err = AppendSparse(out, device); err) return err;
  out.push_back('}');
  return out;
}

Result<std::string> MarshalJSON(const Device& device) {
  std::string out = "{";
  if (auto err = AppendSparse(out, device); err) return err;
  AppendFull(out, device);
  out.push_back('}');
  return out;
}

Error UnmarshalJSON(std::string_view json, SparseDevice& device) {
  auto obj = ParseObject(json, "SparseDevice");
  if (!obj.ok()) return obj.error();
  if (obj->is_null()) return Error();
  return ReadSparse(*obj, device);
}

Error UnmarshalJSON(std::string_view json, Device& device) {
  auto obj = ParseObject(json, "Device");
  if (!obj.ok()) return obj.error();
  if (obj->is_null()) return Error();
  if (auto err = ReadSparse(*obj, device); err) return err;
  return ReadFull(*obj, device);
}

}  // namespace trevalon::sdk
