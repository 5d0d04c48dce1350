/*
 * Converts device records to and from JSON, and passes changes of a record on to the manager it is
 * bound to. Both JSON directions run off the same field tables: one table template for the keys
 * the two record types share, joined for Device with a table of its additional keys. Update and
 * Delete need a manager bound through SetManager beforehand. Personalize and PersonalizeRandom
 * differ only in the key function they hand to PersonalizeFunc.
 */
#include "app-sdk/device.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "app-sdk/device_manager.h"
#include "core/format/format.h"
#include "core/json_fields.h"
#include "core/json_time.h"
#include "shared-utils/random/random.h"

namespace trevalon::sdk {

// Copies only the SparseDevice part, so calling it on a Device gives a record with fresh counters
// and no manager.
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
    // Compares whole names between commas, not substrings: adding "abp" to "abpx" gives
    // "abpx,abp", while adding it to "x,abp" returns the text unchanged. Spaces count as part of a
    // name. For the last name comma is npos, and substr then takes all that is left.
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
  // Tested before the panic so that binding to the same manager again is harmless. Once a record
  // is bound, even a null manager counts as a change and stops the process, so a record can't be
  // unbound.
  if (manager_ == manager) return;
  if (manager_ != nullptr) Panic("vkl-sdk: you can not change the device manager");
  manager_ = std::move(manager);
}

Error Device::Update() {
  if (manager_ == nullptr) Panic("vkl-sdk: you can not update new devices");
  // Hands over the whole record, whereas Delete passes only the DevID; in both, the manager's
  // error goes back to the caller.
  return manager_->Set(*this);
}

Error Device::Delete() {
  if (manager_ == nullptr) Panic("vkl-sdk: you can not update new devices");
  return manager_->Delete(DevID);
}

Error Device::PersonalizeRandom() {
  // The device address is ignored, since the keys don't depend on it. Each key is filled in place
  // over its full length, so the two are drawn independently.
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
using json::F;
using json::Field;
using json::Omit;
using Nanoseconds = std::chrono::nanoseconds;

constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// Needs v from 0 to 99: 5 gives "05" and 30 gives "30". A negative or larger value would yield
// characters that aren't digits, which is why FormatTime passes magnitudes.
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
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1.5 s,
  // seconds is -1 and fraction -500000000; the correction makes them -2 and 500000000, the same
  // instant with a fraction that can be printed.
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
  // Padding to nine digits keeps the leading zeros that give the fraction its scale: 5000000 ns
  // becomes "005000000" and then ".005". The trimming loop relies on this non-zero test, as a
  // fraction of all zeros would be trimmed past its start.
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
    std::string_view f = digits;
    while (f.back() == '0') f.remove_suffix(1);
    out.push_back('.');
    out.append(f);
  }
  // tm_gmtoff counts seconds east of UTC. An offset of 19800 gives 330 minutes and "+05:30";
  // -12600 gives -210 and "-03:30", with the sign written separately from the digits.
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
    return Error::New("parsing time " + core::format::Quote(text) + " as " +
                      core::format::Quote(kRFC3339));
  }
  // Must come before the range check: the zero time lies far outside the nanosecond clock's range
  // and would otherwise be refused, so a record that FormatTime wrote as "never" could not be read
  // back.
  if (scanned->seconds == core::JSONTime::kZeroUnix && scanned->nanos == 0) return Timestamp();
  // The quotient is 9223372036; taking one off leaves room for adding up to 999999999 ns after the
  // multiplication without overflow. The range is therefore about 292 years on either side of
  // 1970.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (scanned->seconds > kLimit || scanned->seconds < -kLimit) {
    return Error::New("parsing time " + core::format::Quote(text) + ": out of range");
  }
  return Timestamp(std::chrono::sys_time<Nanoseconds>(
      Nanoseconds(scanned->seconds * 1'000'000'000 + scanned->nanos)));
}

// The attributes as the records read a map, except that null leaves them as they are and a null
// value leaves that attribute as it is (made empty when new).
template <class R>
Error ReadAttributes(json::JSONReader& in, R& d, const json::Target& t) {
  bool null = false;
  auto kind = json::PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != json::JSONReader::Kind::kObject) return json::WrongKind(*kind, t);
  TREVALON_RETURN_IF_ERROR(in.BeginObject());
  constexpr json::Target kValue{.record = "", .key = "", .type = "string"};
  std::string key;
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto more, in.NextKey(key));
    if (!more) return Error();
    // operator[] creates a missing key with an empty value before reading into it. The map is
    // never cleared, so entries merge: reading {"b":"2"} into a record that holds a=1 leaves both.
    TREVALON_RETURN_IF_ERROR(json::ReadValue(in, d.Attributes[key], kValue));
  }
}

// Starts from the ordinary field and replaces only its reader, so writing and leaving out an empty
// map stay as F set them up.
template <class R>
constexpr Field<R> AttributesField() {
  Field<R> f = F<R, &SparseDevice::Attributes>("attributes", "map[string]string", Omit::kWhenEmpty);
  f.read = &ReadAttributes<R>;
  return f;
}

// The keys of a SparseDevice, shared by both records (R is SparseDevice or Device).
template <class R>
constexpr Field<R> kSparseFields[] = {
    F<R, &SparseDevice::AppID>("app_id", "string"),
    F<R, &SparseDevice::DevID>("dev_id", "string"),
    F<R, &SparseDevice::AppEUI>("app_eui", "AppEUI"),
    F<R, &SparseDevice::DevEUI>("dev_eui", "DevEUI"),
    F<R, &SparseDevice::Description>("description", "string", Omit::kWhenEmpty),
    F<R, &SparseDevice::DevAddr>("dev_addr", "DevAddr", Omit::kWhenEmpty),
    F<R, &SparseDevice::NwkSKey>("nwk_s_key", "NwkSKey", Omit::kWhenEmpty),
    F<R, &SparseDevice::AppSKey>("app_s_key", "AppSKey", Omit::kWhenEmpty),
    F<R, &SparseDevice::AppKey>("app_key", "AppKey", Omit::kWhenEmpty),
    // NaN is not zero, so it is written and fails, as it has no JSON form.
    F<R, &SparseDevice::Latitude>("latitude", "float32", Omit::kWhenEmpty),
    F<R, &SparseDevice::Longitude>("longitude", "float32", Omit::kWhenEmpty),
    F<R, &SparseDevice::Altitude>("altitude", "int32", Omit::kWhenEmpty),
    AttributesField<R>(),
};

// Written out by hand because a Timestamp has its own text form: an absent time is written as the
// zero time, and ParseTime turns that back into absent. On reading, null and text that fails to
// parse both return before the assignment, so LastSeen keeps its old value.
constexpr Field<Device> kLastSeenField{
    .key = "last_seen",
    .type = "string",
    .omit = Omit::kNever,
    .rule = {},
    .is_empty = nullptr,
    .write = +[](json::Writer& w, const Device& d) { w.String(FormatTime(d.LastSeen)); },
    .read =
        +[](json::JSONReader& in, Device& d, const json::Target& t) {
          bool null = false;
          auto kind = json::PeekNonNull(in, null);
          if (!kind.ok() || null) return kind.error();
          std::string text;
          TREVALON_RETURN_IF_ERROR(json::ReadValue(in, text, t));
          TREVALON_ASSIGN_OR_RETURN(auto time, ParseTime(text));
          d.LastSeen = time;
          return Error();
        },
};

// The keys that a Device adds, always written.
constexpr Field<Device> kFullFields[] = {
    F<Device, &Device::FCntUp>("f_cnt_up", "uint32"),
    F<Device, &Device::FCntDown>("f_cnt_down", "uint32"),
    F<Device, &Device::DisableFCntCheck>("disable_f_cnt_check", "bool"),
    F<Device, &Device::Uses32BitFCnt>("uses32_bit_f_cnt", "bool"),
    F<Device, &Device::ActivationConstraints>("activation_constraints", "string"),
    kLastSeenField,
};

// Table order is output order, so the shared keys come before the ones Device adds.
constexpr auto kDeviceFields = json::Join(kSparseFields<Device>, kFullFields);

// The device records' errors name the type read into, not the record's field.
template <class R>
Error Read(std::string_view text,
           R& device,
           std::string_view record,
           std::type_identity_t<std::span<const Field<R>>> fields) {
  json::JSONReader in(text);
  return json::ReadFields<R>(in, device, record, fields, json::Naming::kValue);
}

// type_identity_t keeps the table out of template deduction, so R is settled by the record and a
// plain array converts to the span.
template <class R>
Result<std::string> Write(const R& device, std::type_identity_t<std::span<const Field<R>>> fields) {
  json::Writer w;
  w.BeginObject();
  json::WriteFields<R>(w, device, fields);
  w.EndObject();
  // The only exit that can carry an error, so a value with no JSON form, such as a NaN latitude,
  // is reported here.
  return w.Finish();
}

}  // namespace

// The overload follows the static type: a Device passed as a SparseDevice reference is written
// without its counters, flags and last-seen time.
Result<std::string> MarshalJSON(const SparseDevice& device) {
  return Write<SparseDevice>(device, kSparseFields<SparseDevice>);
}

Result<std::string> MarshalJSON(const Device& device) {
  return Write<Device>(device, kDeviceFields);
}

Error UnmarshalJSON(std::string_view text, SparseDevice& device) {
  return Read<SparseDevice>(text, device, "SparseDevice", kSparseFields<SparseDevice>);
}

// No table has an entry for the manager, so reading into a bound record keeps its binding and
// Update still works afterwards.
Error UnmarshalJSON(std::string_view text, Device& device) {
  return Read<Device>(text, device, "Device", kDeviceFields);
}

}  // namespace trevalon::sdk
