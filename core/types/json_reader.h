// The one JSON reader of the tree: it pulls the text piece by piece from a source (an answer as it
// arrives, or a whole text) and hands out one token at a time, so records are filled straight from
// the bytes and a long list is read element by element.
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
// kind is not consumed, so the caller may skip it.
class JSONReader {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // The deepest nesting of arrays and objects that the reader accepts.
  static constexpr std::size_t kMaxDepth = 1000;

  // Whose rules the text is read by: the reader's own, or the document parser's for text that
  // CheckSyntax accepted: a number too small for a float64 is zero, an error shows a number as
  // that parser writes it ("100.0" for "1e2"), and the check alone bounds the nesting.
  enum class Dialect { kReader, kDocumentParser };

  explicit JSONReader(Source& source) : source_(&source) {}
  // Over the whole text.
  explicit JSONReader(std::string_view text, Dialect dialect = Dialect::kReader)
      : chunk_(text), dialect_(dialect) {}

  Dialect dialect() const { return dialect_; }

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

 private:
  // The next byte, or -1 at the end (or after an error).
  int PeekByte();
  void SkipBlanks();
  // Starts a value: the first non-blank byte, or the error at the end.
  Result<char> ValueStart();
  Error Fail(Error err);
  Error Invalid(int c, std::string_view context);
  Error ExpectLiteral(std::string_view literal);
  Error ReadStringInto(std::string* out);
  Error ReadEscape(std::string* out);
  Error ReadNumberInto(std::string* out);
  Error Begin(char open);
  Error ConsumeScalar(Kind kind);

  Source* source_ = nullptr;
  std::string_view chunk_;
  Dialect dialect_ = Dialect::kReader;
  std::size_t pos_ = 0;
  bool ended_ = false;
  Error err_;
  // Per open container: its opening byte and whether a member was read yet.
  struct Open {
    char open;
    bool first;
  };
  std::vector<Open> stack_;
  // A key or an array element was announced and its value is not read yet.
  bool pending_value_ = false;
  std::string scratch_;
};

}  // namespace trevalon::core::json
