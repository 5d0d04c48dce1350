/*
 * Moves single values between C++ members and the JSON writer and reader, and builds the error
 * texts that go with them. The scalar readers start with PeekNonNull, which consumes a null so
 * that they can return success with the member untouched, and they compare the kind before they
 * consume anything else. Numbers travel as text from ReadNumberText to ParseInteger or ParseFloat
 * and reach the member after the range check. The arbitrary-value reader calls itself for each
 * element and member.
 */
#include "core/json_fields.h"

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

void WriteValue(Writer& w, const JSONTime& v) {
  // WriteValue returns nothing, so the error is handed to the writer, and no string is written for
  // this time.
  if (auto err = v.CheckYear(); err) {
    w.Fail(err);
    return;
  }
  w.String(v.String());
}

// Callers come here after a Peek, with the value still unread; JSONReader::FinishStreamedValue
// relies on that when it skips a value of the wrong kind.
Error WrongKind(JSONReader::Kind kind, const Target& t) {
  return CannotUnmarshal(JSONReader::KindName(kind), t);
}

Error NotAnObject(JSONReader::Kind kind, std::string_view record) {
  return CannotUnmarshal(JSONReader::KindName(kind), Target{"", "", record});
}

Result<JSONReader::Kind> PeekNonNull(JSONReader& in, bool& null) {
  auto kind = in.Peek();
  // ok() is tested first because a failed Peek holds no kind to look at.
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
  // Success without a number: callers see has_value() as false and return the empty error of the
  // result.
  if (null) return std::optional<std::string>();
  if (kind != JSONReader::Kind::kNumber) return WrongKind(kind, t);
  std::string text;
  TREVALON_RETURN_IF_ERROR(in.ReadNumber(text));
  return std::optional<std::string>(std::move(text));
}

// The number's text takes the place of the kind, as in "cannot unmarshal number 1e400 into field
// Rec.d".
Error OutOfRange(std::string_view text, const Target& t) {
  return CannotUnmarshal(NumberShown(text), t);
}

template <class T>
bool ParseInteger(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used: "1e2" stops at the 'e' and is refused although it equals 100. For
  // an unsigned T from_chars takes no minus sign, so "-1" is refused too.
  return ec == std::errc() && ptr == end;
}

// Whether a number (of JSON's syntax) is below 1 in magnitude: where a number is beyond a float's
// range, it is too small rather than too large.
bool BelowOne(std::string_view text) {
  // Works on the power of ten of the first nonzero digit plus the written exponent. "123e-2" gives
  // 2 - 2 = 0, so it is not below 1; "0.00123e2" gives -3 + 2 = -1, so it is.
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::int64_t magnitude = 0;  // the power of ten of the first nonzero digit
  bool found = false;
  std::int64_t place = 0;  // digits of the integer part so far
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!found && text[i] != '0') {
      found = true;
      place = 0;
    }
    if (found) ++place;
  }
  if (found) magnitude = place - 1;
  if (i < text.size() && text[i] == '.') {
    std::int64_t after = 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      ++after;
      if (!found && text[i] != '0') {
        found = true;
        // In "0.05" the first nonzero digit is the second after the point, which gives -2.
        magnitude = -after;
      }
    }
  }
  // All digits are zero, so the exponent cannot matter.
  if (!found) return true;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Beyond this the sign alone decides.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    for (; i < text.size(); ++i) {
      // Growth stops at the cap, so the value stays below 10 * 2^40 and cannot overflow however
      // many digits follow.
      if (exponent < kCap) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent < 0;
}

// The number rounded once from its text to T; one too small for T is zero, one too large fails.
template <class T>
bool ParseFloat(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars reports the same error for too large and too small and leaves `out` unset in both
  // cases, so the text decides: "1e-400" becomes zero, "1e400" goes on to fail below.
  if (ec == std::errc::result_out_of_range && ptr == end && BelowOne(text)) {
    out = text.front() == '-' ? -T(0) : T(0);
    return true;
  }
  // from_chars also accepts words such as "inf" and "nan"; isfinite keeps them out.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

Error ReadValue(JSONReader& in, std::string& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  // After a null the kind is ok and its error() is empty, so this one return serves both a failed
  // Peek and a null.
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
  // Parsing into a local keeps `out` as it was when the number is refused.
  double value = 0;
  if (!ParseFloat(**text, value)) return OutOfRange(**text, t);
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, float& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  // Parsed directly as a float, since going through a double would round twice.
  float value = 0;
  if (!ParseFloat(**text, value)) return OutOfRange(**text, t);
  out = value;
  return Error();
}

Error ReadInt(
    JSONReader& in, std::int64_t min, std::int64_t max, std::int64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::int64_t value = 0;
  // ParseInteger refuses what does not fit 64 bits, and the bounds then narrow to the member's
  // type: 300 parses but fails against an int8 maximum of 127.
  if (!ParseInteger(**text, value) || value < min || value > max) {
    return OutOfRange(**text, t);
  }
  out = value;
  return Error();
}

Error ReadUint(JSONReader& in, std::uint64_t max, std::uint64_t& out, const Target& t) {
  auto text = ReadNumberText(in, t);
  if (!text.ok() || !text->has_value()) return text.error();
  std::uint64_t value = 0;
  if (!ParseInteger(**text, value) || value > max) return OutOfRange(**text, t);
  out = value;
  return Error();
}

Error ReadValue(JSONReader& in, std::optional<std::vector<std::uint8_t>>& out, const Target& t) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, PeekNonNull(in, null));
  if (null) {
    out.reset();
    return Error();
  }
  if (kind != JSONReader::Kind::kString) return WrongKind(kind, t);
  std::string text;
  TREVALON_RETURN_IF_ERROR(in.ReadString(text));
  TREVALON_ASSIGN_OR_RETURN(auto bytes, DecodeBase64(text));
  // Assigned after both the string read and the decoding succeeded, so either failure keeps the
  // old bytes.
  out = std::move(bytes);
  return Error();
}

// Goes through the optional overload, so a null arrives as an absent value and becomes an empty
// list.
Error ReadValue(JSONReader& in, std::vector<std::uint8_t>& out, const Target& t) {
  std::optional<std::vector<std::uint8_t>> bytes;
  TREVALON_RETURN_IF_ERROR(ReadValue(in, bytes, t));
  out = bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
  return Error();
}

// Nesting is bounded by the reader.
Error ReadValue(JSONReader& in, nlohmann::json& out, const Target& t) {
  // Peek rather than PeekNonNull, because null is a value to store here.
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
      double d = 0;
      // Whole numbers beyond 2^53 may be rounded, as they are held as doubles.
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
        // Reads in place, so a failure leaves the members read so far in `out`. A repeated key
        // reaches the same slot, and each kind assigns a new value first, so the later one
        // replaces the earlier instead of merging with it.
        TREVALON_RETURN_IF_ERROR(ReadValue(in, out[key], t));
      }
    }
  }
  return Error();
}

Error RequiredMissing(std::string_view record, std::string_view member) {
  return Error::New(fmt::format("{}.{} is required", record, member));
}

// Keeps just the text of `err`, so lists within lists stack their prefixes: "In slice at index 2:
// In slice at index 0: ...".
Error InSlice(std::size_t index, const Error& err) {
  return Error::New(fmt::format("In slice at index {}: {}", index, err.Text()));
}

}  // namespace trevalon::core::json
