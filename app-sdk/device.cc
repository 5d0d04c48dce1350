#include "app-sdk/device.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "app-sdk/device_manager.h"
#include "core/format/format.h"
#include "core/types/json_record.h"
#include "core/types/json_time.h"
#include "core/types/records_json.h"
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

namespace json = core::json;
namespace records_json = core::records_json;
using records_json::F;
using records_json::Field;
using records_json::Omit;
using Nanoseconds = std::chrono::nanoseconds;

constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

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
  std::snprintf(head,
                sizeof head,
                "%04d-%02d-%02dT%02d:%02d:%02d",
                tm.tm_year + 1900,
                tm.tm_mon + 1,
                tm.tm_mday,
                tm.tm_hour,
                tm.tm_min,
                tm.tm_sec);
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

// The zero time, in any zone, is "never"; other times must fit the nanosecond clock.
Result<Timestamp> ParseTime(std::string_view text) {
  const auto scanned = core::ScanRFC3339(text);
  if (!scanned) {
    return Error::New("parsing time " + format::Quote(text) + " as " + format::Quote(kRFC3339));
  }
  if (scanned->unix == core::JSONTime::kZeroUnix && scanned->nanos == 0) return Timestamp();
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (scanned->unix > kLimit || scanned->unix < -kLimit) {
    return Error::New("parsing time " + format::Quote(text) + ": out of range");
  }
  return Timestamp(std::chrono::sys_time<Nanoseconds>(
      Nanoseconds(scanned->unix * 1'000'000'000 + scanned->nanos)));
}

// The attributes as the records read a map, except that null leaves them as they are and a null
// value leaves that attribute as it is (made empty when new).
template <class R>
Error ReadAttributes(const json::Doc& v, R& d, const json::Target& t) {
  if (v.is_null()) return Error();
  if (!v.is_object()) return json::CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(), t);
  constexpr json::Target kValue{.record = "", .key = "", .type = "string"};
  for (const auto& [key, item] : v.items()) {
    if (auto err = json::ReadString(item, d.Attributes[key], kValue); err) return err;
  }
  return Error();
}

template <class R>
constexpr Field<R> AttributesField() {
  Field<R> f = F<R, &SparseDevice::Attributes>("attributes", "map[string]string");
  f.read = &ReadAttributes<R>;
  return f;
}

// The keys of a SparseDevice, shared by both records (R is SparseDevice or Device).
template <class R>
constexpr Field<R> kSparseFields[] = {
    F<R, &SparseDevice::AppID>("app_id", "string", Omit::kNever),
    F<R, &SparseDevice::DevID>("dev_id", "string", Omit::kNever),
    F<R, &SparseDevice::AppEUI>("app_eui", "AppEUI", Omit::kNever),
    F<R, &SparseDevice::DevEUI>("dev_eui", "DevEUI", Omit::kNever),
    F<R, &SparseDevice::Description>("description", "string"),
    F<R, &SparseDevice::DevAddr>("dev_addr", "DevAddr"),
    F<R, &SparseDevice::NwkSKey>("nwk_s_key", "NwkSKey"),
    F<R, &SparseDevice::AppSKey>("app_s_key", "AppSKey"),
    F<R, &SparseDevice::AppKey>("app_key", "AppKey"),
    // NaN is not zero, so it is written and fails, as it has no JSON form.
    F<R, &SparseDevice::Latitude>("latitude", "float32"),
    F<R, &SparseDevice::Longitude>("longitude", "float32"),
    F<R, &SparseDevice::Altitude>("altitude", "int32"),
    AttributesField<R>(),
};

constexpr Field<Device> kLastSeenField{
    .key = "last_seen",
    .type = "string",
    .is_zero = nullptr,
    .write = +[](json::Writer& w, const Device& d) { w.String(FormatTime(d.LastSeen)); },
    .read =
        +[](const json::Doc& v, Device& d, const json::Target& t) {
          if (v.is_null()) return Error();
          std::string text;
          if (auto err = json::ReadString(v, text, t); err) return err;
          auto time = ParseTime(text);
          if (!time.ok()) return time.error();
          d.LastSeen = *time;
          return Error();
        },
};

// The keys that a Device adds, always written.
constexpr Field<Device> kFullFields[] = {
    F<Device, &Device::FCntUp>("f_cnt_up", "uint32", Omit::kNever),
    F<Device, &Device::FCntDown>("f_cnt_down", "uint32", Omit::kNever),
    F<Device, &Device::DisableFCntCheck>("disable_f_cnt_check", "bool", Omit::kNever),
    F<Device, &Device::Uses32BitFCnt>("uses32_bit_f_cnt", "bool", Omit::kNever),
    F<Device, &Device::ActivationConstraints>("activation_constraints", "string", Omit::kNever),
    kLastSeenField,
};

}  // namespace

Result<std::string> MarshalJSON(const SparseDevice& device) {
  return records_json::MarshalFields<SparseDevice>(device, kSparseFields<SparseDevice>);
}

Result<std::string> MarshalJSON(const Device& device) {
  json::Writer w;
  w.BeginObject();
  records_json::WriteFields<Device>(w, device, kSparseFields<Device>);
  records_json::WriteFields<Device>(w, device, kFullFields);
  w.EndObject();
  return w.Finish();
}

// The device records' errors name the type read into, not the record's field.
Error UnmarshalJSON(std::string_view text, SparseDevice& device) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  return records_json::ReadFields<SparseDevice>(
      *doc, device, "SparseDevice", kSparseFields<SparseDevice>, {}, records_json::Naming::kValue);
}

Error UnmarshalJSON(std::string_view text, Device& device) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  return records_json::ReadFields<Device>(
      *doc, device, "Device", kFullFields, kSparseFields<Device>, records_json::Naming::kValue);
}

}  // namespace trevalon::sdk
