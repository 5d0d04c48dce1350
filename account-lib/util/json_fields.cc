/*
 * Reads and writes the single values that records are built from, and makes the error texts that
 * the header's templates share. A typed reader peeks at the kind of the next value first, then
 * either takes a null, refuses a wrong kind or reads the value. Numbers are fetched as text and
 * parsed into a local, so one that does not fit leaves the caller's value unchanged. The reader of
 * arbitrary JSON calls itself for nested arrays and objects.
 */
#include "account-lib/util/json_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace trevalon::util {

void WriteValue(Writer& w, const std::string& v) { w.String(v); }
void WriteValue(Writer& w, bool v) { w.Bool(v); }
void WriteValue(Writer& w, double v) { w.Float64(v); }
void WriteValue(Writer& w, std::int64_t v) { w.Int(v); }
void WriteValue(Writer& w, std::uint64_t v) { w.Uint(v); }

void WriteValue(Writer& w, const core::AccessKey& v) {
  w.BeginObject();
  w.Key("name");
  w.String(v.Name);
  w.Key("key");
  w.String(v.Key);
  w.Key("rights");
  // An empty list is written as null, where the general list writer would give []; reading null
  // back empties the list again.
  if (v.Rights.empty()) {
    w.Null();
  } else {
    WriteValue(w, v.Rights);
  }
  w.EndObject();
}

void WriteValue(Writer& w, const std::map<std::string, std::string>& v) {
  w.BeginObject();
  // std::map iterates in key order, so equal maps give the same text however they were filled.
  for (const auto& [key, value] : v) {
    w.Key(key);
    w.String(value);
  }
  w.EndObject();
}

void WriteValue(Writer& w, const std::map<std::string, nlohmann::json>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    w.Any(value);
  }
  w.EndObject();
}

Error WrongKind(JSONReader::Kind kind, const Target& t) {
  return core::json::CannotUnmarshal(JSONReader::KindName(kind), t);
}

Error NotAnObject(JSONReader::Kind kind, std::string_view record) {
  return Error::New(fmt::format(
      "json: cannot unmarshal {} into value of type {}", JSONReader::KindName(kind), record));
}

// A null is consumed here and still returned as a good result of kind kNull, so callers must test
// the flag before they judge the kind.
Result<JSONReader::Kind> PeekNonNull(JSONReader& in, bool& null) {
  auto kind = in.Peek();
  null = kind.ok() && *kind == JSONReader::Kind::kNull;
  if (null) {
    if (auto err = in.ReadNull(); err) return err;
  }
  return kind;
}

namespace {

// The number's text when the next value is a number; nullopt after null.
Result<std::optional<std::string>> ReadNumberText(JSONReader& in, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok()) return kind.error();
  if (null) return std::optional<std::string>();
  if (*kind != JSONReader::Kind::kNumber) return WrongKind(*kind, t);
  std::string text;
  if (auto err = in.ReadNumber(text); err) return err;
  return std::optional<std::string>(std::move(text));
}

Error OutOfRange(const std::string& text, const Target& t) {
  return core::json::CannotUnmarshal("number " + text, t);
}

// The whole text must be used up: "12" passes, while "1.5" stops at the point and "1e3" at the
// "e", and both are refused although 1e3 is a whole number. A value beyond the range of T fails
// through ec.
template <class T>
bool ParseInteger(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

Error ReadValue(JSONReader& in, std::string& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  // After a null the result is good, so its error() is the empty error and the call succeeds with
  // out untouched. The other typed readers rely on the same thing.
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kString) return WrongKind(*kind, t);
  return in.ReadString(out);
}

Error ReadValue(JSONReader& in, bool& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kBool) return WrongKind(*kind, t);
  return in.ReadBool(out);
}

Error ReadValue(JSONReader& in, double& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  const std::string& number = **text;
  double value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(number.data(), end, value);
  // 1e999 is valid JSON but overflows a double, so it is refused here instead of becoming
  // infinity.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return OutOfRange(number, t);
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, std::int64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::int64_t value = 0;
  if (!ParseInteger(**text, value)) return OutOfRange(**text, t);
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, std::uint64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::uint64_t value = 0;
  // from_chars takes no minus sign for an unsigned type, so "-0" is let through by hand and value
  // stays 0; "-1" still fails.
  if (**text != "-0" && !ParseInteger(**text, value)) return OutOfRange(**text, t);
  out = value;
  return Error();
}

namespace {

using AK = core::AccessKey;
// Only the reader walks this list. The writer of an access key spells out the same keys itself, so
// a new field has to be added in both places.
constexpr Field<AK> kAccessKey[] = {
    F<AK, &AK::Name>("name", "Name", "string"),
    F<AK, &AK::Key>("key", "Key", "string"),
    F<AK, &AK::Rights>("rights", "Rights", "[]Right"),
};

}  // namespace

// The caller's target is not used: errors name AccessKey and its own key, not the field that holds
// the access key.
Error ReadValue(JSONReader& in, core::AccessKey& out, const Target& /*t*/) {
  return ReadFields<AK>(in, out, "AccessKey", kAccessKey);
}

// Nesting is bounded by the reader.
Error ReadValue(JSONReader& in, nlohmann::json& out, const Target& t) {
  // Peek is used instead of PeekNonNull because null is a value to store here, not a reason to
  // leave out alone.
  auto kind = in.Peek();
  if (!kind.ok()) return kind.error();
  switch (*kind) {
    case JSONReader::Kind::kNull:
      out = nullptr;
      return in.ReadNull();
    case JSONReader::Kind::kBool: {
      bool b = false;
      if (auto err = in.ReadBool(b); err) return err;
      out = b;
      return Error();
    }
    case JSONReader::Kind::kNumber: {
      // Going through double rounds large integers: 9007199254740993 is stored as
      // 9007199254740992.
      double d = 0;
      if (auto err = ReadValue(in, d, t); err) return err;
      out = d;
      return Error();
    }
    case JSONReader::Kind::kString: {
      std::string s;
      if (auto err = in.ReadString(s); err) return err;
      out = std::move(s);
      return Error();
    }
    case JSONReader::Kind::kArray: {
      // The old value is replaced before the elements are read, so a failure midway leaves out
      // holding the elements read so far.
      out = nlohmann::json::array();
      if (auto err = in.BeginArray(); err) return err;
      for (;;) {
        auto more = in.NextElement();
        if (!more.ok()) return more.error();
        if (!*more) return Error();
        nlohmann::json element;
        if (auto err = ReadValue(in, element, t); err) return err;
        out.push_back(std::move(element));
      }
    }
    case JSONReader::Kind::kObject: {
      out = nlohmann::json::object();
      if (auto err = in.BeginObject(); err) return err;
      std::string key;
      for (;;) {
        auto more = in.NextKey(key);
        if (!more.ok()) return more.error();
        if (!*more) return Error();
        // The value is decoded in place under its key. A repeated key finds the earlier entry and
        // overwrites it, so the last one wins; a failure leaves the key behind with whatever was
        // read.
        if (auto err = ReadValue(in, out[key], t); err) return err;
      }
    }
  }
  return Error();
}

Error RequiredMissing(std::string_view record, std::string_view member) {
  return Error::New(fmt::format("{}.{} is required", record, member));
}

// Only the text of err is carried over, not its kind or fields. Nested lists stack the prefix, as
// in "In slice at index 2: In slice at index 0: ...".
Error InSlice(std::size_t index, const Error& err) {
  return Error::New(fmt::format("In slice at index {}: {}", index, err.Text()));
}

}  // namespace trevalon::util
