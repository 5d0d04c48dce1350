// The one JSON reader of the tree: it pulls the text piece by piece from a source (an answer as it
// arrives, or a whole text) and hands out one token at a time, so records are filled straight from
// the bytes and a long list is read element by element. Every text from outside is read by its
// rules: a value is checked whole before its first token is handed out, so a malformed text
// assigns nothing; invalid UTF-8 and lone surrogates read as U+FFFD, one for each byte or escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::core::json {

// Where the text comes from: each Read gives the next piece (valid until the next Read), an empty
// piece at the end.
class Source {
 public:
  virtual ~Source() = default;
  [[nodiscard]] virtual Result<std::string_view> Read() = 0;
};

// Pulls tokens from a source. A syntax error, a failed read and the end of the text inside a value
// (ErrUnexpectedEOF()) are sticky: every later call returns the same error. A value of the wrong
// kind is not consumed, so the caller may skip it. Over a whole text, a value at the checked depth
// is checked before its first token is handed out; over a source, where the text is not held, it
// is checked as the records read it (ReadStreamed).
class JSONReader {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // The deepest nesting of arrays and objects that the reader accepts: one more open array or
  // object fails with "json: exceeded max depth".
  static constexpr std::size_t kMaxDepth = 1000;

  // What is checked before its first token is handed out: the whole text, which must be one value
  // with only blanks after it ("json: invalid character 'x' after top-level value"), or, for a
  // text that is one array read element by element, each element as it arrives.
  enum class Check { kWhole, kElements };

  explicit JSONReader(Source& source, Check check = Check::kWhole)
      : source_(&source), check_depth_(check == Check::kWhole ? 0 : 1) {}
  // Over the whole text.
  explicit JSONReader(std::string_view text, Check check = Check::kWhole)
      : chunk_(text), check_depth_(check == Check::kWhole ? 0 : 1) {}

  // The kind of the next value, not consumed; ErrEOF() when only blanks are left.
  [[nodiscard]] Result<Kind> Peek();

  [[nodiscard]] Error ReadNull();
  [[nodiscard]] Error ReadBool(bool& out);
  // The number's text, checked against JSON's number syntax.
  [[nodiscard]] Error ReadNumber(std::string& out);
  [[nodiscard]] Error ReadString(std::string& out);

  [[nodiscard]] Error BeginObject();
  // Reads the next key of the open object and its colon; false once the closing brace was read.
  [[nodiscard]] Result<bool> NextKey(std::string& key);
  [[nodiscard]] Error BeginArray();
  // Moves to the next element of the open array; false once the closing bracket was read.
  [[nodiscard]] Result<bool> NextElement();

  // Reads past the next value, whatever it is, without keeping it.
  [[nodiscard]] Error Skip();
  // How many arrays and objects are open.
  std::size_t Depth() const { return stack_.size(); }
  // Reads on until only `depth` arrays and objects are open and no value is pending: what a failed
  // decode left unread.
  [[nodiscard]] Error SkipTo(std::size_t depth);

  // "null", "bool", "number", "string", "array", "object".
  static std::string_view KindName(Kind kind);

  // A text over a source is not held: a value at the checked depth is checked as it is read
  // (ReadStreamed, json_fields.h). Whether the next value is such a one; it then counts as begun.
  [[nodiscard]] bool BeginsStreamedValue();
  // Ends that value, which began with `depth` arrays and objects open, after its read gave `err`:
  // a syntax error met on the way, or after the value, replaces `err`.
  [[nodiscard]] Error FinishStreamedValue(std::size_t depth, const Error& err);

 private:
  // The next byte, or -1 at the end (or after an error).
  int PeekByte() {
    if (pos_ < chunk_.size()) return static_cast<unsigned char>(chunk_[pos_]);
    return NextPiece();
  }
  // PeekByte at the end of the piece: moves on to the next one.
  int NextPiece();
  void SkipBlanks();
  // Starts a value: the first non-blank byte, or the error at the end. A value that begins at the
  // checked depth is checked first (CheckAhead).
  Result<char> ValueStart();
  // Reads past the value that begins at pos_ and, for the whole text, the blanks after it, then
  // goes back to its start.
  Error CheckAhead();
  // Only blanks are left.
  Error CheckTrailing();
  Error Fail(Error err);
  Error Invalid(int c, std::string_view context);
  Error ExpectLiteral(std::string_view literal);
  Error ReadStringInto(std::string* out);
  Error ReadEscape(std::string* out);
  void ReadMultiByte(std::string* out);
  Error ReadNumberInto(std::string* out);
  Result<bool> NextKeyInto(std::string* key);
  Error Begin(char open);
  Error ConsumeScalar(Kind kind);

  Source* source_ = nullptr;
  std::string_view chunk_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  Error err_;
  // Values that begin with this many arrays and objects open are checked before they are read.
  std::size_t check_depth_ = 0;
  // chunk_ up to here was checked: a value that begins before it is not checked again.
  std::size_t checked_to_ = 0;
  bool checking_ = false;
  // Over a source: a value at the checked depth is being read (BeginsStreamedValue).
  bool streaming_ = false;
  // Per open container: its opening byte and whether a member was read yet.
  struct Open {
    char open;
    bool first;
  };
  std::vector<Open> stack_;
  // A key or an array element was announced and its value is not read yet.
  bool pending_value_ = false;
};

}  // namespace trevalon::core::json
