/*
 * Reads JSON texts into a small record with Unmarshal and compares the error text and the members
 * afterwards, including what a refused text leaves behind.
 */
#include "core/json_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon::core::json {
namespace {

// The defaults are neither zero nor empty, so a member left alone differs from one read as zero.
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
// Defined outside the class because the table takes pointers to members and so needs Rec complete.
std::span<const Field<Rec>> Rec::JSONFields() { return kRecFields; }

// A text is checked whole before anything is read into the record; a key given twice is read
// again into the same member.
TEST(Unmarshal, ChecksTheWholeTextAndReadsKeysInOrder) {
  struct Row {
    std::string text;
    std::string error;  // "": no error
    int n;              // N after Unmarshal
    double d;           // D after Unmarshal
  };
  // "N" reaches the field "n" because keys also match without regard to case. In the two depth
  // rows the outer object takes one level itself, so 999 arrays make 1000 levels and pass, while
  // 1000 arrays make 1001 and fail.
  const Row rows[] = {
      {R"({"n":"x","n":5})", "json: cannot unmarshal string into field Rec.n of type uint8", 7, 7},
      {R"({"n":1,"N":2,"n":3})", "", 3, 7},
      {R"({"n":1e2})", "json: cannot unmarshal number 1e2 into field Rec.n of type uint8", 7, 7},
      {R"({"d":1e-400,"n":1})", "", 1, 0},
      {R"({"d":-1e-400})", "", 7, -0.0},
      {R"({"d":1e400})",
       "json: cannot unmarshal number 1e400 into field Rec.d of type float64",
       7,
       7},
      {R"({"n":1} {"n":2})", "json: invalid character '{' after top-level value", 7, 7},
      {R"({"n":1,"s":"x",)", "unexpected EOF", 7, 7},
      {R"({"x":)" + std::string(999, '[') + std::string(999, ']') + R"(,"n":3})", "", 3, 7},
      {R"({"x":)" + std::string(1000, '[') + std::string(1000, ']') + R"(,"n":3})",
       "json: exceeded max depth",
       7,
       7},
  };
  for (const Row& row : rows) {
    // Cut short because the depth rows run to thousands of characters.
    SCOPED_TRACE(row.text.substr(0, 40));
    Rec rec;
    EXPECT_EQ(Unmarshal(row.text, rec).Text(), row.error);
    EXPECT_EQ(rec.N, row.n);
    EXPECT_EQ(rec.D, row.d);
    // These words pick out the rows whose text is refused as a whole. One of them sets "s" before
    // it breaks off, so S would show a read that began before the check.
    if (row.error.find("invalid") != std::string::npos ||
        row.error.find("EOF") != std::string::npos ||
        row.error.find("depth") != std::string::npos) {
      EXPECT_EQ(rec.S, "kept") << "a malformed text changes nothing";
    }
  }
}

}  // namespace
}  // namespace trevalon::core::json
