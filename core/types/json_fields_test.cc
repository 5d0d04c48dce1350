/*
 * Checks that one text can read differently as a whole document and as a stream. Each row's text
 * goes through Unmarshal and DecodeJSON, both into a fresh Rec, and the error texts are compared.
 */
#include "core/types/json_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon::core::json {
namespace {

// No row's text holds these defaults, so a 7 or "kept" afterwards means that the field was not
// written.
struct Rec {
  static constexpr std::string_view kRecord = "Rec";
  static std::span<const Field<Rec>> JSONFields();
  std::uint8_t N = 7;
  double D = 7;
  std::string S = "kept";
};
constexpr Field<Rec> kRecFields[] = {
    F<Rec, &Rec::N>("n", "uint8"),
    F<Rec, &Rec::D>("d", "float64"),
    F<Rec, &Rec::S>("s", "string"),
};
std::span<const Field<Rec>> Rec::JSONFields() { return kRecFields; }

// The same texts read as a whole document (Unmarshal) and as the first value of a stream
// (DecodeJSON): the document is read as nlohmann's parser reads it.
TEST(Unmarshal, ReadsTheTextAsTheDocumentParserDoes) {
  struct Row {
    std::string text;
    std::string document_error;  // "": no error
    std::string stream_error;
    int n;  // N after Unmarshal
  };
  // In the first row the document keeps the last n, while the stream stops at the string. 1e2
  // would fit a uint8 as 100, but a number with an exponent is not read as an integer. In the
  // depth rows the enclosing object counts too: with 1000 arrays inside it the stream would hold
  // 1001 open containers, one over kMaxDepth.
  const Row rows[] = {
      {R"({"n":"x","n":5})", "", "json: cannot unmarshal string into field Rec.n of type uint8", 5},
      {R"({"n":1e2})",
       "json: cannot unmarshal number 100.0 into field Rec.n of type uint8",
       "json: cannot unmarshal number 1e2 into field Rec.n of type uint8",
       7},
      {R"({"d":1e-400,"n":1})",
       "",
       "json: cannot unmarshal number 1e-400 into field Rec.d of type float64",
       1},
      {R"({"n":1} {"n":2})",
       "json: [json.exception.parse_error.101] parse error at line 1, column 9: syntax error while "
       "parsing value - unexpected '{'; expected end of input",
       "",
       7},
      {R"({"x":)" + std::string(1000, '[') + std::string(1000, ']') + R"(,"n":3})",
       "",
       "json: exceeded max depth",
       3},
      {R"({"x":)" + std::string(1001, '[') + std::string(1001, ']') + R"(,"n":3})",
       "json: exceeded max depth",
       "json: exceeded max depth",
       7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    Rec document;
    EXPECT_EQ(Unmarshal(row.text, document).Text(), row.document_error);
    EXPECT_EQ(document.N, row.n);
    if (!row.document_error.empty()) {
      EXPECT_EQ(document.S, "kept") << "a failed check changes nothing";
    }
    Rec stream;
    EXPECT_EQ(DecodeJSON(row.text, stream).Text(), row.stream_error);
  }
}

}  // namespace
}  // namespace trevalon::core::json
