/*
 * Splits JSON text into tokens as the pieces arrive. PeekByte is the one place that fetches a
 * piece; the token methods look at its byte and then advance pos_. stack_ records the open
 * containers and pending_value_ whether a key or element still waits for its value, so NextKey or
 * NextElement must alternate with reading or skipping a value. The first error goes into err_
 * through Fail and answers later calls. Skip and SkipTo drive the same token methods without
 * keeping the values.
 */
#include "core/types/json_reader.h"

#include <fmt/format.h>

#include <algorithm>

namespace trevalon::core::json {
namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// PeekByte's -1 is no digit, no blank and no hex digit, so loops built on these tests stop at the
// end of the text.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one to four bytes: U+20AC gives E2 82 AC. The callers replace lone surrogates first, as
// these have no UTF-8 form.
void AppendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string_view JSONReader::KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

Error JSONReader::Fail(Error err) {
  if (!err_) err_ = std::move(err);
  return err_;
}

// Takes PeekByte's result as it is: -1 becomes the stored read error or, without one, the
// unexpected end, so callers need no test of their own. Unprintable bytes show in hex, a line feed
// as '\x0a'.
Error JSONReader::Invalid(int c, std::string_view context) {
  if (c < 0) return Fail(err_ ? err_ : ErrUnexpectedEOF());
  const std::string shown = c >= 0x20 && c < 0x7F ? fmt::format("'{}'", static_cast<char>(c))
                                                  : fmt::format("'\\x{:02x}'", c);
  return Fail(Error::New(fmt::format("json: invalid character {} {}", shown, context)));
}

int JSONReader::PeekByte() {
  while (pos_ == chunk_.size()) {
    if (ended_ || err_) return -1;
    if (source_ == nullptr) {
      ended_ = true;
      return -1;
    }
    auto next = source_->Read();
    if (!next.ok()) {
      static_cast<void>(Fail(next.error()));
      return -1;
    }
    // The old piece is no longer valid after Read, so no view into chunk_ and no saved position
    // may be used across a PeekByte.
    chunk_ = *next;
    pos_ = 0;
    if (chunk_.empty()) ended_ = true;
  }
  // Unsigned, or bytes from 0x80 up could come out negative and pass for the end.
  return static_cast<unsigned char>(chunk_[pos_]);
}

void JSONReader::SkipBlanks() {
  for (;;) {
    while (pos_ < chunk_.size() && IsBlank(chunk_[pos_])) ++pos_;
    if (pos_ < chunk_.size() || PeekByte() < 0) return;
  }
}

// ErrEOF() is returned without Fail, so unlike the truncation error it is not stored.
Result<char> JSONReader::ValueStart() {
  if (err_) return err_;
  SkipBlanks();
  const int c = PeekByte();
  if (c < 0) {
    if (err_) return err_;
    // The end between values is the end of the text; inside a container it is a truncation.
    if (stack_.empty() && !pending_value_) return ErrEOF();
    return Fail(ErrUnexpectedEOF());
  }
  return static_cast<char>(c);
}

// Judges by the first byte alone: nul counts as kNull here and fails only in ReadNull.
Result<JSONReader::Kind> JSONReader::Peek() {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  switch (*c) {
    case 'n':
      return Kind::kNull;
    case 't':
    case 'f':
      return Kind::kBool;
    case '"':
      return Kind::kString;
    case '[':
      return Kind::kArray;
    case '{':
      return Kind::kObject;
    default:
      if (*c == '-' || IsDigit(*c)) return Kind::kNumber;
      return Invalid(static_cast<unsigned char>(*c), "looking for beginning of value");
  }
}

// Compares byte by byte because the literal may be split between two pieces. What follows it is
// left for the next call to judge.
Error JSONReader::ExpectLiteral(std::string_view literal) {
  for (char want : literal) {
    const int c = PeekByte();
    if (c != static_cast<unsigned char>(want)) return Invalid(c, "in literal");
    ++pos_;
  }
  pending_value_ = false;
  return Error();
}

Error JSONReader::ReadNull() {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  return ExpectLiteral("null");
}

Error JSONReader::ReadBool(bool& out) {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  if (*c == 't') {
    if (auto err = ExpectLiteral("true"); err) return err;
    out = true;
    return Error();
  }
  if (auto err = ExpectLiteral("false"); err) return err;
  out = false;
  return Error();
}

Error JSONReader::ReadNumberInto(std::string* out) {
  auto take = [&](int c) {
    if (out != nullptr) out->push_back(static_cast<char>(c));
    ++pos_;
  };
  auto digits = [&]() -> bool {
    int c = PeekByte();
    if (!IsDigit(c)) return false;
    while (IsDigit(c)) {
      take(c);
      c = PeekByte();
    }
    return true;
  };
  int c = PeekByte();
  if (c == '-') {
    take(c);
    c = PeekByte();
  }
  // A leading zero ends the whole part: of 01 only the 0 is taken, and the 1 stays in the text.
  if (c == '0') {
    take(c);
  } else if (!digits()) {
    return Invalid(PeekByte(), "in numeric literal");
  }
  c = PeekByte();
  if (c == '.') {
    take(c);
    if (!digits()) return Invalid(PeekByte(), "after decimal point in numeric literal");
    c = PeekByte();
  }
  if (c == 'e' || c == 'E') {
    take(c);
    c = PeekByte();
    if (c == '+' || c == '-') take(c);
    if (!digits()) return Invalid(PeekByte(), "in exponent of numeric literal");
  }
  // A failed read also gives -1 and looks like the end of the number, so the error is checked
  // before the number counts as read.
  if (err_) return err_;
  pending_value_ = false;
  return Error();
}

Error JSONReader::ReadNumber(std::string& out) {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  out.clear();
  return ReadNumberInto(&out);
}

Error JSONReader::ReadEscape(std::string* out) {
  int c = PeekByte();
  if (c < 0) return Invalid(c, "in string escape code");
  ++pos_;
  char plain = 0;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      plain = static_cast<char>(c);
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      auto hex4 = [&](std::uint32_t& cp) -> Error {
        cp = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = HexValue(PeekByte());
          if (h < 0) return Invalid(PeekByte(), "in \\u hexadecimal character escape");
          ++pos_;
          cp = cp << 4 | static_cast<std::uint32_t>(h);
        }
        return Error();
      };
      std::uint32_t cp = 0;
      if (auto err = hex4(cp); err) return err;
      if (cp >= 0xD800 && cp < 0xDC00) {
        // A high surrogate pairs with a following \u low surrogate; alone it is replaced.
        if (PeekByte() == '\\') {
          ++pos_;
          if (PeekByte() != 'u') {
            if (out != nullptr) AppendUTF8(*out, kReplacement);
            return ReadEscape(out);
          }
          ++pos_;
          std::uint32_t low = 0;
          if (auto err = hex4(low); err) return err;
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            if (out != nullptr) AppendUTF8(*out, kReplacement);
            cp = low >= 0xD800 && low < 0xE000 ? kReplacement : low;
          }
        } else {
          cp = kReplacement;
        }
      } else if (cp >= 0xDC00 && cp < 0xE000) {
        cp = kReplacement;
      }
      if (out != nullptr) AppendUTF8(*out, cp);
      return Error();
    }
    default:
      return Invalid(c, "in string escape code");
  }
  if (out != nullptr) out->push_back(plain);
  return Error();
}

Error JSONReader::ReadStringInto(std::string* out) {
  // The caller must have peeked at the quote; it is not tested here.
  ++pos_;  // the opening quote
  for (;;) {
    // The plain run within this piece in one step.
    const std::size_t start = pos_;
    while (pos_ < chunk_.size()) {
      const auto b = static_cast<unsigned char>(chunk_[pos_]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++pos_;
    }
    // Must come before PeekByte, which may replace the piece that `start` counts in.
    if (out != nullptr) out->append(chunk_.data() + start, pos_ - start);
    const int c = PeekByte();
    if (c < 0) return Invalid(c, "in string literal");
    if (c == '"') {
      ++pos_;
      pending_value_ = false;
      return Error();
    }
    if (c == '\\') {
      ++pos_;
      if (auto err = ReadEscape(out); err) return err;
      continue;
    }
    // Raw control bytes are not allowed. Any other byte here is the first of a new piece, and the
    // loop goes on with it.
    if (c < 0x20) return Invalid(c, "in string literal");
  }
}

Error JSONReader::ReadString(std::string& out) {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  if (*c != '"') return Invalid(static_cast<unsigned char>(*c), "looking for beginning of string");
  out.clear();
  return ReadStringInto(&out);
}

Error JSONReader::Begin(char open) {
  auto c = ValueStart();
  if (!c.ok()) return c.error();
  if (*c != open) return Invalid(static_cast<unsigned char>(*c), "looking for beginning of value");
  // This is the size before the push: 1000 open containers are accepted and the next one fails.
  if (stack_.size() >= kMaxDepth && dialect_ == Dialect::kReader) {
    return Fail(Error::New("json: exceeded max depth"));
  }
  ++pos_;
  stack_.push_back({open, true});
  // An opened container counts as read for its parent; its own members set the flag anew.
  pending_value_ = false;
  return Error();
}

Error JSONReader::BeginObject() { return Begin('{'); }
Error JSONReader::BeginArray() { return Begin('['); }

Result<bool> JSONReader::NextKey(std::string& key) {
  if (err_) return err_;
  // Calling this before the last member's value was read or skipped is a mistake of the caller,
  // not of the text.
  if (stack_.empty() || stack_.back().open != '{' || pending_value_) {
    Panic("core/types: NextKey outside an object");
  }
  SkipBlanks();
  int c = PeekByte();
  // Tested before the comma, so {"a":1,} fails: after the comma only a quote will do.
  if (c == '}') {
    ++pos_;
    stack_.pop_back();
    return false;
  }
  if (!stack_.back().first) {
    if (c != ',') return Invalid(c, "after object key:value pair");
    ++pos_;
    SkipBlanks();
    c = PeekByte();
  }
  if (c != '"') return Invalid(c, "looking for beginning of object key string");
  key.clear();
  pending_value_ = true;  // a truncation from here on is inside the object
  if (auto err = ReadStringInto(&key); err) return err;
  SkipBlanks();
  c = PeekByte();
  if (c != ':') return Invalid(c, "after object key");
  ++pos_;
  stack_.back().first = false;
  // ReadStringInto cleared the flag at the key's closing quote, but the member's value is still
  // due.
  pending_value_ = true;
  return true;
}

Result<bool> JSONReader::NextElement() {
  if (err_) return err_;
  if (stack_.empty() || stack_.back().open != '[' || pending_value_) {
    Panic("core/types: NextElement outside an array");
  }
  SkipBlanks();
  int c = PeekByte();
  if (c == ']') {
    ++pos_;
    stack_.pop_back();
    return false;
  }
  if (!stack_.back().first) {
    if (c != ',') return Invalid(c, "after array element");
    ++pos_;
  } else if (c < 0) {
    return Invalid(c, "");
  }
  stack_.back().first = false;
  // What follows the comma is not looked at, so [1,] gives true here and reading the value fails
  // on the bracket.
  pending_value_ = true;
  return true;
}

// Opens an array or object without reading its members, which is left to SkipTo. Numbers and
// strings go straight to the Into methods, which rely on the caller's Peek having passed the
// blanks.
Error JSONReader::ConsumeScalar(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return ReadNull();
    case Kind::kBool: {
      bool ignored = false;
      return ReadBool(ignored);
    }
    case Kind::kNumber:
      return ReadNumberInto(nullptr);
    case Kind::kString:
      return ReadStringInto(nullptr);
    case Kind::kArray:
      return BeginArray();
    case Kind::kObject:
      return BeginObject();
  }
  return Error();
}

Error JSONReader::Skip() {
  const std::size_t depth = stack_.size();
  auto kind = Peek();
  if (!kind.ok()) return kind.error();
  if (auto err = ConsumeScalar(*kind); err) return err;
  return SkipTo(depth);
}

// Works without recursion, so deep nesting grows only stack_. For [1,[2]] at depth 0, Skip opens
// the outer array and calls this with 0: elements are announced and consumed in turn until the
// last bracket empties the stack.
Error JSONReader::SkipTo(std::size_t depth) {
  while (stack_.size() > depth || (stack_.size() == depth && pending_value_)) {
    if (err_) return err_;
    if (pending_value_) {
      auto kind = Peek();
      if (!kind.ok()) return kind.error();
      if (auto err = ConsumeScalar(*kind); err) return err;
      continue;
    }
    auto more = stack_.back().open == '{' ? NextKey(scratch_) : NextElement();
    if (!more.ok()) return more.error();
  }
  return Error();
}

}  // namespace trevalon::core::json
