/*
 * Turns single JSON values into C++ values and back. Readers of strings, bools, numbers and bytes
 * peek at the next kind through PeekNonNull and report a wrong kind against their Target before
 * anything is consumed. Numbers travel as text: ReadNumberText fetches it, ParseInteger or
 * ParseFloat converts it, and OutOfRange words the failure. The reader's dialect decides how tiny
 * floats and number errors come out. AccessKey is read through a field table and ReadFields.
 */
#include "core/types/json_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace trevalon::core::json {

void WriteValue(Writer& w, const std::string& v) { w.String(v); }
void WriteValue(Writer& w, bool v) { w.Bool(v); }
void WriteValue(Writer& w, float v) { w.Float32(v); }
void WriteValue(Writer& w, double v) { w.Float64(v); }
void WriteValue(Writer& w, const std::vector<std::uint8_t>& v) { w.Base64(v); }

void WriteValue(Writer& w, const AccessKey& v) {
  w.BeginObject();
  w.Key("name");
  w.String(v.Name);
  w.Key("key");
  w.String(v.Key);
  w.Key("rights");
  // An empty list of rights is written as null, not as [].
  if (v.Rights.empty()) {
    w.Null();
  } else {
    WriteValue(w, v.Rights);
  }
  w.EndObject();
}

Error WrongKind(JSONReader::Kind kind, const Target& t) {
  return CannotUnmarshal(JSONReader::KindName(kind), t);
}

Error NotAnObject(JSONReader::Kind kind, std::string_view record) {
  return Error::New(fmt::format(
      "json: cannot unmarshal {} into value of type {}", JSONReader::KindName(kind), record));
}

// Consumes the next value only when it is null and then sets `null`, so a caller can return and
// leave its target as it is. Any other kind stays unread. When Peek itself fails `null` is false,
// so callers test the result as well.
Result<JSONReader::Kind> PeekNonNull(JSONReader& in, bool& null) {
  auto kind = in.Peek();
  null = kind.ok() && *kind == JSONReader::Kind::kNull;
  if (null) {
    TREVALON_RETURN_IF_ERROR(in.ReadNull());
  }
  return kind;
}

namespace {

// The number's text when the next value is a number; nullopt after null.
Result<std::optional<std::string>> ReadNumberText(JSONReader& in, const Target& t) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, PeekNonNull(in, null));
  if (null) return std::optional<std::string>();
  if (kind != JSONReader::Kind::kNumber) return WrongKind(kind, t);
  std::string text;
  TREVALON_RETURN_IF_ERROR(in.ReadNumber(text));
  return std::optional<std::string>(std::move(text));
}

// The number as its dialect names it: as written, or as the document parser writes it back.
Error OutOfRange(const JSONReader& in, const std::string& text, const Target& t) {
  // Parsing the text again and dumping it gives that parser's spelling, 100.0 for 1e2. A text it
  // refuses falls through and is shown as written.
  if (in.dialect() == JSONReader::Dialect::kDocumentParser) {
    const Doc parsed = Doc::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) return CannotUnmarshal("number " + parsed.dump(), t);
  }
  return CannotUnmarshal("number " + text, t);
}

template <class T>
bool ParseInteger(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used up: from 1e2 or 1.5 from_chars takes only the 1 and stops, which
  // is refused here.
  return ec == std::errc() && ptr == end;
}

// A finite float64; a number too small for one is zero in the document parser's dialect.
bool ParseFloat(const JSONReader& in, const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars gives the same code for too large and too small and leaves `out` alone, so the zero
  // is set by hand with its sign: -1e-400 becomes -0.0.
  if (ec == std::errc::result_out_of_range &&
      in.dialect() == JSONReader::Dialect::kDocumentParser) {
    // Text that the parser accepted holds no number too large, so this one is too small.
    out = text.front() == '-' ? -0.0 : 0.0;
    return true;
  }
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

Error ReadValue(JSONReader& in, std::string& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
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
  double value = 0;
  if (!ParseFloat(in, **text, value)) return OutOfRange(in, **text, t);
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, float& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  // Parsed as a double first, so the range can be tested before the cast. The midpoint itself is
  // refused because a tie rounds to even, which here is infinity.
  double value = 0;
  // Beyond the midpoint between the largest float32 and 2^128 a value rounds to infinity.
  if (!ParseFloat(in, **text, value) || std::fabs(value) >= 0x1.ffffffp127) {
    return OutOfRange(in, **text, t);
  }
  out = static_cast<float>(value);
  return Error();
}

// Both bounds are inclusive, so narrower signed types can share this function. 1e2 and 1.0 are
// refused although their values are whole.
Error ReadInt(
    JSONReader& in, std::int64_t min, std::int64_t max, std::int64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::int64_t value = 0;
  if (!ParseInteger(**text, value) || value < min || value > max) {
    return OutOfRange(in, **text, t);
  }
  out = value;
  return Error();
}

Error ReadUint(JSONReader& in, std::uint64_t max, std::uint64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::uint64_t value = 0;
  // from_chars takes no minus sign for an unsigned type, so -0 is let through by name and leaves
  // `value` at 0, while -1 fails to parse.
  if ((**text != "-0" && !ParseInteger(**text, value)) || value > max) {
    return OutOfRange(in, **text, t);
  }
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, std::optional<std::vector<std::uint8_t>>& out, const Target& t) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, PeekNonNull(in, null));
  if (null) {
    // Null clears the optional, unlike the scalar readers, where null keeps the old value.
    out.reset();
    return Error();
  }
  if (kind != JSONReader::Kind::kString) return WrongKind(kind, t);
  std::string text;
  TREVALON_RETURN_IF_ERROR(in.ReadString(text));
  TREVALON_ASSIGN_OR_RETURN(auto bytes, DecodeBase64(text));
  out = std::move(bytes);
  return Error();
}

Error ReadValue(JSONReader& in, std::vector<std::uint8_t>& out, const Target& t) {
  std::optional<std::vector<std::uint8_t>> bytes;
  TREVALON_RETURN_IF_ERROR(ReadValue(in, bytes, t));
  out = bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
  return Error();
}

namespace {

using AK = AccessKey;
// Per field: the JSON key and the type name that error messages show.
constexpr Field<AK> kAccessKey[] = {
    F<AK, &AK::Name>("name", "string"),
    F<AK, &AK::Key>("key", "string"),
    F<AK, &AK::Rights>("rights", "[]Right"),
};

}  // namespace

Error ReadValue(JSONReader& in, AccessKey& out, const Target& /*t*/) {
  return ReadFields<AK>(in, out, "AccessKey", kAccessKey);
}

// Nesting is bounded by the reader.
Error ReadValue(JSONReader& in, nlohmann::json& out, const Target& t) {
  TREVALON_ASSIGN_OR_RETURN(auto kind, in.Peek());
  switch (kind) {
    case JSONReader::Kind::kNull:
      out = nullptr;
      return in.ReadNull();
    case JSONReader::Kind::kBool: {
      bool b = false;
      TREVALON_RETURN_IF_ERROR(in.ReadBool(b));
      out = b;
      return Error();
    }
    case JSONReader::Kind::kNumber: {
      // Numbers of unknown type become float64, so whole numbers above 2^53 may be rounded.
      double d = 0;
      TREVALON_RETURN_IF_ERROR(ReadValue(in, d, t));
      out = d;
      return Error();
    }
    case JSONReader::Kind::kString: {
      std::string s;
      TREVALON_RETURN_IF_ERROR(in.ReadString(s));
      out = std::move(s);
      return Error();
    }
    case JSONReader::Kind::kArray: {
      // Set before the elements are read, so an empty array stays [] and old content is gone.
      out = nlohmann::json::array();
      TREVALON_RETURN_IF_ERROR(in.BeginArray());
      for (;;) {
        TREVALON_ASSIGN_OR_RETURN(auto more, in.NextElement());
        if (!more) return Error();
        nlohmann::json element;
        TREVALON_RETURN_IF_ERROR(ReadValue(in, element, t));
        out.push_back(std::move(element));
      }
    }
    case JSONReader::Kind::kObject: {
      out = nlohmann::json::object();
      TREVALON_RETURN_IF_ERROR(in.BeginObject());
      std::string key;
      for (;;) {
        TREVALON_ASSIGN_OR_RETURN(auto more, in.NextKey(key));
        if (!more) return Error();
        // A repeated key reads into the same slot, and each kind replaces what the slot held, so
        // the last one wins: {"a":1,"a":null} gives null.
        TREVALON_RETURN_IF_ERROR(ReadValue(in, out[key], t));
      }
    }
  }
  return Error();
}

Error RequiredMissing(std::string_view record, std::string_view member) {
  return Error::New(fmt::format("{}.{} is required", record, member));
}

// Applied again for an outer slice it builds a chain: "In slice at index 2: In slice at index 0:
// ...".
Error InSlice(std::size_t index, const Error& err) {
  return Error::New(fmt::format("In slice at index {}: {}", index, err.Text()));
}

}  // namespace trevalon::core::json
