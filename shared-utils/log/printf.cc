/*
 * Turns a Go-style format and a list of values into text. Sprintf copies the literal parts, reads
 * each directive into a Spec and hands it with the next argument to a Printer, which chooses a
 * Print overload by the kind of value held. Printer appends to the very string that Sprintf is
 * building, so the order of calls is the order of the output. A verb that does not suit its value
 * is written into the text as a marker, and the call itself goes on.
 */
#include "shared-utils/log/printf.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "core/format/duration.h"
#include "core/format/format.h"

namespace trevalon::log {

namespace {

// Widths count runes, not bytes, so that text outside ASCII still lines up. The loop ends because
// each decoded rune removes its own bytes from the front.
std::size_t RuneCount(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    auto [rune, width] = core::format::DecodeRune(text);
    (void)rune;
    text.remove_prefix(width);
    ++n;
  }
  return n;
}

// The runes of text up to the given count.
std::string_view TruncateRunes(std::string_view text, std::size_t count) {
  // A byte offset that moves by whole runes, so the cut never splits one. Text with fewer runes
  // than the count comes back whole.
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    at += core::format::DecodeRune(text.substr(at)).width;
  }
  return text.substr(0, at);
}

struct Spec {
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  // For width and precision -1 means not given, which differs from 0: "%.0s" prints nothing, while
  // "%s" prints the whole text.
  int width = -1;
  int precision = -1;
  char32_t verb = 0;
};

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  // Replaces the whole spec, so no flag carries over from an earlier argument. The visitor passes
  // on the Value as well as its content, because BadVerb needs the type name.
  void Arg(const Value& value, const Spec& spec) {
    spec_ = spec;
    std::visit([&](const auto& v) { Print(value, v); }, value.variant());
  }

 private:
  // Pads with blanks (or zeros) to the width; numbers keep their sign in front of the zeros.
  void Pad(std::string_view text, bool number = false) {
    std::size_t runes = RuneCount(text);
    std::size_t width = spec_.width < 0 ? 0 : static_cast<std::size_t>(spec_.width);
    if (runes >= width) {
      out_.append(text);
      return;
    }
    std::size_t fill = width - runes;
    // Left alignment is tested first and fills with blanks only, since zeros after a number would
    // change its value.
    if (spec_.minus) {
      out_.append(text);
      out_.append(fill, ' ');
    } else if (spec_.zero) {
      // For -42 with "%05d" the text has 3 runes and the fill is 2: the sign goes out first, then
      // "00", then "42", giving "-0042".
      if (number && !text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
        out_.push_back(text[0]);
        text.remove_prefix(1);
      }
      out_.append(fill, '0');
      out_.append(text);
    } else {
      out_.append(fill, ' ');
      out_.append(text);
    }
  }

  // Writes the marker for a verb that does not suit the value, such as "%!d(string=x)". It
  // bypasses Pad, so width and flags have no effect on it.
  void BadVerb(const Value& value) {
    out_.append("%!");
    AppendVerb();
    out_.push_back('(');
    if (value.IsNil()) {
      out_.append("<nil>");
    } else {
      out_.append(value.TypeName());
      out_.push_back('=');
      value.AppendText(out_);
    }
    out_.push_back(')');
  }

  // Writes spec_.verb as UTF-8. Integer also borrows it to encode the character of %c.
  void AppendVerb() {
    char buf[4];
    std::size_t n = 0;
    char32_t r = spec_.verb;
    if (r < 0x80) {
      buf[n++] = static_cast<char>(r);
    } else if (r < 0x800) {
      buf[n++] = static_cast<char>(0xC0 | (r >> 6));
      buf[n++] = static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      buf[n++] = static_cast<char>(0xE0 | (r >> 12));
      buf[n++] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (r & 0x3F));
    } else {
      buf[n++] = static_cast<char>(0xF0 | (r >> 18));
      buf[n++] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (r & 0x3F));
    }
    out_.append(buf, n);
  }

  // Expects one of the verbs that IsTextVerb accepts. Any other verb writes nothing at all, so
  // callers sort those out first and send them to BadVerb.
  void Text(std::string_view text) {
    switch (spec_.verb) {
      case 'v':
      case 's':
        Pad(spec_.precision >= 0 ? TruncateRunes(text, static_cast<std::size_t>(spec_.precision))
                                 : text);
        return;
      case 'q':
        Pad(core::format::Quote(text));
        return;
      case 'x':
      case 'X': {
        const char* digits = spec_.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string hex;
        if (spec_.sharp && !text.empty()) hex.append(spec_.verb == 'x' ? "0x" : "0X");
        for (char c : text) {
          // Without the cast a byte from 0x80 up could be negative where char is signed, and would
          // index outside the digits.
          auto b = static_cast<unsigned char>(c);
          hex.push_back(digits[b >> 4]);
          hex.push_back(digits[b & 0xF]);
        }
        Pad(hex);
        return;
      }
      default:
        break;
    }
  }

  static bool IsTextVerb(char32_t verb) {
    return verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X';
  }

  // Takes sign and magnitude apart, so that the full ranges of int64 and uint64 share one path.
  // The value itself is needed only for BadVerb.
  void Integer(bool negative, std::uint64_t magnitude, const Value& value) {
    int base = 10;
    bool upper = false;
    switch (spec_.verb) {
      case 'v':
      case 'd':
        break;
      case 'x':
        base = 16;
        break;
      case 'X':
        base = 16;
        upper = true;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      case 'c': {
        auto r = static_cast<char32_t>(magnitude);
        // The range test uses the full 64-bit magnitude, because the cast above may have dropped
        // high bits. Negative numbers, surrogates and anything past 0x10FFFF print as the error
        // rune.
        if (negative || magnitude > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF))
          r = core::format::kRuneError;
        Spec saved = spec_;
        spec_.verb = r;
        std::string text;
        // AppendVerb reads spec_.verb and writes to out_, so both are lent to it: the output so
        // far waits in text while out_ is empty. After the second swap text holds the encoded
        // rune, and the spec must be restored before Pad reads the width.
        std::swap(text, out_);
        AppendVerb();
        std::swap(text, out_);
        spec_ = saved;
        Pad(text);
        return;
      }
      default:
        BadVerb(value);
        return;
    }
    std::string digits;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are put in front: 8 in base 8 yields 0, then 1, giving
    // "10". The body runs at least once, so zero prints as "0".
    do {
      digits.insert(digits.begin(), alphabet[magnitude % static_cast<unsigned>(base)]);
      magnitude /= static_cast<unsigned>(base);
    } while (magnitude > 0);
    // For integers the precision is a minimum number of digits: 5 with "%.3d" gives "005". Zero
    // with precision 0 has no digits.
    if (spec_.precision >= 0) {
      if (spec_.precision == 0 && digits == "0") digits.clear();
      while (digits.size() < static_cast<std::size_t>(spec_.precision)) digits.insert(0, "0");
    }
    std::string text;
    // Only one sign is written: a minus wins over the plus flag, and plus over the blank.
    if (negative) {
      text.push_back('-');
    } else if (spec_.plus) {
      text.push_back('+');
    } else if (spec_.space) {
      text.push_back(' ');
    }
    if (spec_.sharp) {
      // The prefix follows the sign, so -255 with "%#x" prints "-0xff".
      if (base == 16) text.append(upper ? "0X" : "0x");
      if (base == 8 && digits.front() != '0') text.push_back('0');
    }
    text.append(digits);
    // Zero padding does not apply once a precision is given.
    bool zero = spec_.zero;
    if (spec_.precision >= 0) spec_.zero = false;
    Pad(text, true);
    spec_.zero = zero;
  }

  // A template so that a float stays a float: the shortest text for 0.1F is "0.1", but widened to
  // double it would need many more digits.
  template <class F>
  void Float(F v, const Value& value) {
    char32_t verb = spec_.verb;
    if (verb != 'v' && verb != 'g' && verb != 'G' && verb != 'e' && verb != 'E' && verb != 'f' &&
        verb != 'F') {
      BadVerb(value);
      return;
    }
    std::string text;
    if (std::isnan(v)) {
      text = spec_.plus ? "+NaN" : spec_.space ? " NaN" : "NaN";
    } else if (std::isinf(v)) {
      // Positive infinity carries its plus even without the flag. The blank flag replaces it,
      // unless plus is also given.
      text = v < 0 ? "-Inf" : spec_.space && !spec_.plus ? " Inf" : "+Inf";
    } else if ((verb == 'v' || verb == 'g' || verb == 'G') && spec_.precision < 0) {
      if constexpr (std::is_same_v<F, float>) {
        core::format::AppendFloat32(text, v);
      } else {
        core::format::AppendFloat64(text, v);
      }
      if (verb == 'G') {
        for (char& c : text) {
          if (c == 'e') c = 'E';
        }
      }
      // Negative text already has its sign, so the flags apply only to the rest.
      if (text[0] != '-') {
        if (spec_.plus) {
          text.insert(0, "+");
        } else if (spec_.space) {
          text.insert(0, " ");
        }
      }
    } else {
      // Reached for %e and %f, and for %v and %g with a precision. C has no 'v' conversion, so 'g'
      // takes its place: 100000 with "%.3g" gives "1e+05". The width is left out of the C format
      // because Pad applies it.
      char c = verb == 'v' ? 'g' : static_cast<char>(verb);
      int precision = spec_.precision < 0 ? 6 : spec_.precision;
      std::string f = "%";
      if (spec_.plus) f.push_back('+');
      if (spec_.space) f.push_back(' ');
      if (spec_.sharp) f.push_back('#');
      f.append(".*");
      f.push_back(c);
      char buf[512];
      int n = std::snprintf(buf, sizeof(buf), f.c_str(), precision, static_cast<double>(v));
      // snprintf returns the length it wanted, which can exceed the buffer. The limit keeps the
      // copy to the bytes that were written.
      if (n > 0) text.assign(buf, std::min(static_cast<std::size_t>(n), sizeof(buf) - 1));
    }
    // Infinities and NaN are never padded with zeros.
    bool zero = spec_.zero;
    if (!std::isfinite(v)) spec_.zero = false;
    Pad(text, true);
    spec_.zero = zero;
  }

  void Print(const Value& value, std::monostate) {
    if (spec_.verb == 'v') {
      Pad("<nil>");
    } else {
      BadVerb(value);
    }
  }
  void Print(const Value& value, const std::string& v) {
    if (IsTextVerb(spec_.verb)) {
      Text(v);
    } else {
      BadVerb(value);
    }
  }
  void Print(const Value& value, const Value::Stringer& v) {
    if (IsTextVerb(spec_.verb)) {
      Text(v.text);
    } else {
      BadVerb(value);
    }
  }
  void Print(const Value& value, const trevalon::Error& v) {
    if (!v) {
      // An empty error is passed on as a nil value, so that a wrong verb reports "<nil>" and not
      // an error type.
      Print(Value(), std::monostate{});
    } else if (IsTextVerb(spec_.verb)) {
      Text(v.Text());
    } else {
      BadVerb(value);
    }
  }
  void Print(const Value& value, std::int64_t v) {
    bool negative = v < 0;
    // Negates in unsigned arithmetic, which wraps by definition. The lowest int64 has no positive
    // counterpart, yet this yields its magnitude, 9223372036854775808.
    auto magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    Integer(negative, magnitude, value);
  }
  void Print(const Value& value, std::uint64_t v) { Integer(false, v, value); }
  void Print(const Value& value, double v) { Float(v, value); }
  void Print(const Value& value, float v) { Float(v, value); }
  void Print(const Value& value, bool v) {
    if (spec_.verb == 'v' || spec_.verb == 't') {
      Pad(core::format::FormatBool(v));
    } else {
      BadVerb(value);
    }
  }
  void Print(const Value& value, const Value::Bytes& v) {
    // Text verbs take the bytes as raw characters, while %v and %d print the value's default text,
    // such as "[1 2]".
    switch (spec_.verb) {
      case 's':
      case 'q':
      case 'x':
      case 'X':
        Text(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        return;
      case 'v':
      case 'd': {
        std::string text;
        value.AppendText(text);
        Pad(text);
        return;
      }
      default:
        BadVerb(value);
        return;
    }
  }
  void Print(const Value& value, Value::Duration v) {
    // %d prints the bare count, so 3ns gives "3", while the text verbs print it with its unit.
    if (spec_.verb == 'd') {
      Print(value, static_cast<std::int64_t>(v.count()));
    } else if (IsTextVerb(spec_.verb)) {
      Text(core::format::FormatDuration(v));
    } else {
      BadVerb(value);
    }
  }

  std::string& out_;
  Spec spec_;
};

}  // namespace

std::string Sprintf(std::string_view format, std::span<const Value> args) {
  std::string out;
  // Only a guess at the final size to save reallocations; longer output still grows the string.
  out.reserve(format.size() + 16 * args.size());
  Printer printer(out);
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;

    Spec spec;
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '#') {
        spec.sharp = true;
      } else if (c == '0') {
        // A minus cancels zero padding whichever of the two flags comes first.
        spec.zero = !spec.minus;
      } else if (c == '+') {
        spec.plus = true;
      } else if (c == '-') {
        spec.minus = true;
        spec.zero = false;
      } else if (c == ' ') {
        spec.space = true;
      } else {
        break;
      }
    }
    // Reads digits at i and moves past them. Returns -1 when there are none, which keeps a missing
    // number apart from a written 0.
    auto number = [&]() {
      int n = 0;
      bool any = false;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Later digits are consumed but ignored once n reaches 1000000, so the result stays at or
        // below 9999999 and cannot overflow.
        if (n < 1000000) n = n * 10 + (format[i] - '0');
        ++i;
        any = true;
      }
      return any ? n : -1;
    };
    spec.width = number();
    if (i < format.size() && format[i] == '.') {
      ++i;
      spec.precision = number();
      // A dot with no digits counts as precision 0.
      if (spec.precision < 0) spec.precision = 0;
    }
    // The format ended inside a directive. Leaving the loop still reaches the check for unused
    // arguments below.
    if (i >= format.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    auto [verb, width] = core::format::DecodeRune(format.substr(i));
    i += width;
    spec.verb = verb;
    // "%%" must be handled before the argument check, since it uses up no argument.
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out.append("%!");
      // Repeats the verb's own bytes without flags or width: "%d %d" with only 1 gives "1
      // %!d(MISSING)".
      out.append(format.substr(i - width, width));
      out.append("(MISSING)");
      continue;
    }
    printer.Arg(args[next++], spec);
  }
  // Arguments that no directive used are listed at the end: "%d" with 1, "x" and nil gives
  // "1%!(EXTRA string=x, <nil>)".
  if (next < args.size()) {
    out.append("%!(EXTRA ");
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out.append(", ");
      if (args[k].IsNil()) {
        out.append("<nil>");
        continue;
      }
      out.append(args[k].TypeName());
      out.push_back('=');
      args[k].AppendText(out);
    }
    out.push_back(')');
  }
  return out;
}

}  // namespace trevalon::log
