/*
 * Reads JSON token by token: a caller peeks at the kind, calls the matching read, and walks
 * containers with NextKey and NextElement. Bytes come from chunk_ at pos_, refilled piece by piece
 * when there is a source_. stack_ holds the open containers, and pending_value_ says that a key or
 * element was announced and its value is still unread. The first error stays in err_ and stops
 * further reading. A text held whole is skipped through once for syntax before its value is read;
 * over a source, callers bracket the read with BeginsStreamedValue and FinishStreamedValue.
 */
#include "core/json_reader.h"

#include <fmt/format.h>

#include <algorithm>

namespace trevalon::core::json {
namespace {

// Takes an int so that the negative end mark of PeekByte counts as neither blank nor digit.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first byte carries the length marker and the top bits, each later byte six more bits. U+00E9
// takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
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

// Written for a surrogate escape without its pair and for bytes that are not valid UTF-8.
constexpr std::uint32_t kReplacement = 0xFFFD;

// A byte as the error texts show it: quoted as a one-character string would be, the byte taken as
// the code point of its value.
std::string QuoteChar(int c) {
  switch (c) {
    case '\'':
      return R"('\'')";
    case '\a':
      return R"('\a')";
    case '\b':
      return R"('\b')";
    case '\f':
      return R"('\f')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\t':
      return R"('\t')";
    case '\v':
      return R"('\v')";
    case '\\':
      return R"('\\')";
    default:
      break;
  }
  // Expects a byte value from 0 to 255; Invalid deals with the negative end mark before it calls
  // this.
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  if (c < 0x20 || c == 0x7F) return fmt::format("'\\x{:02x}'", c);
  // Latin-1: the controls, the no-break space and the soft hyphen are not printable.
  if (c <= 0xA0 || c == 0xAD) return fmt::format("'\\u{:04x}'", c);
  std::string out = "'";
  AppendUTF8(out, static_cast<std::uint32_t>(c));
  out.push_back('\'');
  return out;
}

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

// Keeps the first error and returns it, so a later failure still reports the first cause.
Error JSONReader::Fail(Error err) {
  if (!err_) err_ = std::move(err);
  return err_;
}

Error JSONReader::Invalid(int c, std::string_view context) {
  // At the end of input a failed source read is the cause to report; without one the text was cut
  // short.
  if (c < 0) return Fail(err_ ? err_ : ErrUnexpectedEOF());
  return Fail(Error::New(fmt::format("json: invalid character {} {}", QuoteChar(c), context)));
}

// Returns the byte at pos_ without consuming it, or -1 at the end or after an error. An empty
// piece from the source marks the end.
int JSONReader::NextPiece() {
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
    // The previous piece is gone from here on, so positions taken in it no longer hold.
    chunk_ = *next;
    pos_ = 0;
    if (chunk_.empty()) ended_ = true;
  }
  // The cast keeps bytes from 0x80 on positive, apart from the -1 of the end.
  return static_cast<unsigned char>(chunk_[pos_]);
}

void JSONReader::SkipBlanks() {
  for (;;) {
    while (pos_ < chunk_.size() && IsBlank(chunk_[pos_])) ++pos_;
    // When a new piece was just loaded, the loop goes round again, as that piece may begin with
    // blanks.
    if (pos_ < chunk_.size() || PeekByte() < 0) return;
  }
}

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
  // Starts the check once for each value at check_depth_: after CheckAhead returns to the start,
  // pos_ is below checked_to_, so peeking at the same value again does not repeat it.
  if (source_ == nullptr && !checking_ && stack_.size() == check_depth_ && pos_ >= checked_to_) {
    TREVALON_RETURN_IF_ERROR(CheckAhead());
  }
  return static_cast<char>(c);
}

// A dry run: skips the value, then goes back to its start. Going back works because the whole text
// is in chunk_. Skip leaves stack_ at the depth it found, so pos_ and pending_value_ are all there
// is to restore.
Error JSONReader::CheckAhead() {
  // Skip comes back through ValueStart at this same depth; without the flag it would start the
  // check again without end.
  checking_ = true;
  const std::size_t start = pos_;
  const bool pending = pending_value_;
  Error err = Skip();
  // Taken before CheckTrailing moves pos_ over the blanks that follow.
  const std::size_t end = pos_;
  if (!err && check_depth_ == 0) err = CheckTrailing();
  checking_ = false;
  if (err) return err;
  pos_ = start;
  checked_to_ = end;
  pending_value_ = pending;
  return Error();
}

Error JSONReader::CheckTrailing() {
  SkipBlanks();
  const int c = PeekByte();
  if (c >= 0) return Invalid(c, "after top-level value");
  // Empty at a proper end, or the source's error if the end came from a failed read.
  return err_;
}

bool JSONReader::BeginsStreamedValue() {
  // True just for the outermost value of a streamed read. Values nested in it get false and are
  // read directly, as they already lie inside the caller's copy. Each true must be matched by
  // FinishStreamedValue, which clears the flag.
  if (source_ == nullptr || streaming_ || stack_.size() != check_depth_) return false;
  streaming_ = true;
  return true;
}

Error JSONReader::FinishStreamedValue(std::size_t depth, const Error& err) {
  streaming_ = false;
  // A syntax or source error outranks `err`, which may merely be about a value's type or range.
  if (err_) return err_;
  // The value did not read: its text is still read to its end, so that a malformed text fails
  // with its syntax error.
  if (err) {
    // A value of the wrong kind at the top was not read at all.
    Error skipped = stack_.size() == depth && !pending_value_ ? Skip() : SkipTo(depth);
    if (skipped) return skipped;
  }
  if (check_depth_ == 0) {
    if (auto trailing = CheckTrailing(); trailing) return trailing;
  }
  // Reached once the rest of the value has proved well formed, so `err` is about what the value
  // holds.
  return err;
}

// Decides by the first byte and consumes nothing but blanks: "nul" peeks as null and fails later
// in ExpectLiteral.
Result<JSONReader::Kind> JSONReader::Peek() {
  TREVALON_ASSIGN_OR_RETURN(auto c, ValueStart());
  switch (c) {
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
      if (c == '-' || IsDigit(c)) return Kind::kNumber;
      return Invalid(static_cast<unsigned char>(c), "looking for beginning of value");
  }
}

Error JSONReader::ExpectLiteral(std::string_view literal) {
  for (char want : literal) {
    // Compared byte by byte because a literal may be split between two pieces.
    const int c = PeekByte();
    if (c != static_cast<unsigned char>(want)) return Invalid(c, "in literal");
    ++pos_;
  }
  pending_value_ = false;
  return Error();
}

Error JSONReader::ReadNull() {
  TREVALON_RETURN_IF_ERROR(ValueStart().error());
  return ExpectLiteral("null");
}

Error JSONReader::ReadBool(bool& out) {
  TREVALON_ASSIGN_OR_RETURN(auto c, ValueStart());
  if (c == 't') {
    TREVALON_RETURN_IF_ERROR(ExpectLiteral("true"));
    out = true;
    return Error();
  }
  // Whatever does not start with 't' is matched against "false", so callers check the kind first
  // to get a type error instead of a syntax error.
  TREVALON_RETURN_IF_ERROR(ExpectLiteral("false"));
  out = false;
  return Error();
}

// With a null `out` the number is checked and dropped, which is how skipping uses it.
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
  // A leading zero stands alone: "012" ends after the 0, and the 1 is then refused by whatever
  // reads what follows the value.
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
  // A failed source read ends a run of digits just as a real end does. Without this check, "123"
  // cut after "12" would pass as 12.
  if (err_) return err_;
  pending_value_ = false;
  return Error();
}

Error JSONReader::ReadNumber(std::string& out) {
  TREVALON_RETURN_IF_ERROR(ValueStart().error());
  out.clear();
  return ReadNumberInto(&out);
}

// Called with pos_ just past the backslash.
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
      TREVALON_RETURN_IF_ERROR(hex4(cp));
      // A high surrogate pairs with a low one escaped right after it. A surrogate without its pair
      // is U+FFFD, and the escape after it is read on its own: it may begin a pair itself.
      while (cp >= 0xD800 && cp < 0xDC00 && PeekByte() == '\\') {
        ++pos_;
        if (PeekByte() != 'u') {
          if (out != nullptr) AppendUTF8(*out, kReplacement);
          return ReadEscape(out);
        }
        ++pos_;
        std::uint32_t next = 0;
        TREVALON_RETURN_IF_ERROR(hex4(next));
        if (next >= 0xDC00 && next < 0xE000) {
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
          break;
        }
        if (out != nullptr) AppendUTF8(*out, kReplacement);
        cp = next;
      }
      // Left over here are a high surrogate with no escape after it and a low one that came first.
      if (cp >= 0xD800 && cp < 0xE000) cp = kReplacement;
      if (out != nullptr) AppendUTF8(*out, cp);
      return Error();
    }
    default:
      return Invalid(c, "in string escape code");
  }
  if (out != nullptr) out->push_back(plain);
  return Error();
}

// Needs a non-null `out`. Appends one whole sequence, or U+FFFD for each byte taken from a broken
// one.
void JSONReader::ReadMultiByte(std::string* out) {
  const int lead = PeekByte();
  ++pos_;
  // The lead byte gives the length and the range of the second byte (no overlong forms, no
  // surrogates, nothing past U+10FFFF).
  int more = 0;
  int low = 0x80;
  int high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  char sequence[4] = {static_cast<char>(lead)};
  int length = 1;
  for (int i = 0; i < more; ++i) {
    const int c = PeekByte();
    if (c < low || c > high) {
      // The byte that does not fit stays unread for the caller's loop: E2 82 41 gives two U+FFFD
      // and then a plain "A".
      more = -1;
      break;
    }
    sequence[length++] = static_cast<char>(c);
    ++pos_;
    // The narrower range holds for the second byte alone.
    low = 0x80;
    high = 0xBF;
  }
  // Zero means the lead cannot start a sequence, -1 that the sequence broke off.
  if (more > 0) {
    out->append(sequence, static_cast<std::size_t>(length));
    return;
  }
  // Each byte of a broken sequence reads as U+FFFD (the bytes after the lead are continuation
  // bytes, which are invalid on their own).
  for (int i = 0; i < length; ++i) AppendUTF8(*out, kReplacement);
}

Error JSONReader::ReadStringInto(std::string* out) {
  ++pos_;  // the opening quote
  // Bytes from 0x80 on are plain when skipping; when keeping, they are checked as UTF-8.
  const unsigned plain_below = out != nullptr ? 0x80 : 0x100;
  for (;;) {
    // The plain run within this piece in one step.
    const std::size_t start = pos_;
    while (pos_ < chunk_.size()) {
      const auto b = static_cast<unsigned char>(chunk_[pos_]);
      if (b == '"' || b == '\\' || b < 0x20 || b >= plain_below) break;
      ++pos_;
    }
    // Must come before PeekByte, which may move on to the next piece while `start` belongs to this
    // one.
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
      TREVALON_RETURN_IF_ERROR(ReadEscape(out));
      continue;
    }
    if (c < 0x20) return Invalid(c, "in string literal");
    // A byte from 0x80 on when keeping; otherwise the run goes on in the next piece.
    if (c >= 0x80 && out != nullptr) ReadMultiByte(out);
  }
}

Error JSONReader::ReadString(std::string& out) {
  TREVALON_ASSIGN_OR_RETURN(auto c, ValueStart());
  if (c != '"') return Invalid(static_cast<unsigned char>(c), "looking for beginning of string");
  // Cleared after the quote was seen, so a value that is no string leaves `out` as it was.
  out.clear();
  return ReadStringInto(&out);
}

Error JSONReader::Begin(char open) {
  TREVALON_ASSIGN_OR_RETURN(auto c, ValueStart());
  if (c != open) return Invalid(static_cast<unsigned char>(c), "looking for beginning of value");
  // Tested before the bracket is consumed, so stack_ stays within kMaxDepth.
  if (stack_.size() >= kMaxDepth) {
    return Fail(Error::New("json: exceeded max depth"));
  }
  ++pos_;
  stack_.push_back({open, true});
  // Opening the container settles the value that was due; from here stack_ shows that it is
  // unfinished.
  pending_value_ = false;
  return Error();
}

Error JSONReader::BeginObject() { return Begin('{'); }
Error JSONReader::BeginArray() { return Begin('['); }

Result<bool> JSONReader::NextKey(std::string& key) { return NextKeyInto(&key); }

Result<bool> JSONReader::NextKeyInto(std::string* key) {
  if (err_) return err_;
  // Misuse by the caller rather than bad input, including a request for the next key before the
  // last value was read or skipped.
  if (stack_.empty() || stack_.back().open != '{' || pending_value_) {
    Panic("core/types: NextKey outside an object");
  }
  SkipBlanks();
  int c = PeekByte();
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
  // A trailing comma ends up here: in {"a":1,} the byte after the comma is '}', not a quote.
  if (c != '"') return Invalid(c, "looking for beginning of object key string");
  if (key != nullptr) key->clear();
  pending_value_ = true;  // a truncation from here on is inside the object
  TREVALON_RETURN_IF_ERROR(ReadStringInto(key));
  SkipBlanks();
  c = PeekByte();
  if (c != ':') return Invalid(c, "after object key");
  ++pos_;
  stack_.back().first = false;
  // ReadStringInto cleared the flag when the key ended; now it stands for the key's value.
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
    // What follows the comma is left to the value read, so [1,] fails there when Peek meets the
    // ']'.
    ++pos_;
  } else if (c < 0) {
    return Invalid(c, "");
  }
  stack_.back().first = false;
  pending_value_ = true;
  return true;
}

// Must follow a Peek, which leaves pos_ on the first byte of the value; the number and string
// cases start there directly. Containers are merely opened, and SkipTo walks through them.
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
  TREVALON_ASSIGN_OR_RETURN(auto kind, Peek());
  TREVALON_RETURN_IF_ERROR(ConsumeScalar(kind));
  return SkipTo(depth);
}

// Reads on until stack_ is back at `depth` with no value due. It loops instead of calling itself,
// so deep nesting uses no call stack. For [1] from depth 0: the bracket makes the depth 1,
// NextElement announces the 1, the number is consumed, and the next NextElement closes the array.
Error JSONReader::SkipTo(std::size_t depth) {
  while (stack_.size() > depth || (stack_.size() == depth && pending_value_)) {
    if (err_) return err_;
    // Also picks up a value that a failed read announced but left unread, such as one of the wrong
    // kind.
    if (pending_value_) {
      TREVALON_ASSIGN_OR_RETURN(auto kind, Peek());
      TREVALON_RETURN_IF_ERROR(ConsumeScalar(kind));
      continue;
    }
    TREVALON_RETURN_IF_ERROR(
        (stack_.back().open == '{' ? NextKeyInto(nullptr) : NextElement()).error());
  }
  return Error();
}

}  // namespace trevalon::core::json
