/*
 * Decodes the same texts twice, once whole and once cut into single bytes, and expects the same
 * error text and the same fields from both. A small record with a field table stands in for real
 * ones, so the tests run through the field decoder as well as the reader. The last test drives the
 * reader by hand, to show that a list can go on after one element failed to decode.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_fields.h"

namespace trevalon::core::json {
namespace {

// Hands the text out one byte at a time: every token is cut at every place.
class ByteByByte final : public Source {
 public:
  // Keeps only a view, so the text must outlive the source.
  explicit ByteByByte(std::string_view text) : text_(text) {}
  Result<std::string_view> Read() override {
    // The empty piece marks the end, and further calls keep returning it.
    if (at_ >= text_.size()) return std::string_view();
    return text_.substr(at_++, 1);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The record name and the type names of the field table turn up in the expected errors, as in
// "field Doc.tags of type []string".
struct Doc {
  static constexpr std::string_view kRecord = "Doc";
  static std::span<const Field<Doc>> JSONFields();
  std::string Name;
  std::vector<std::string> Tags;
  double Ratio = 0;
  std::int64_t Count = 0;
  bool On = false;
};
constexpr Field<Doc> kDocFields[] = {
    F<Doc, &Doc::Name>("name", "string"),
    F<Doc, &Doc::Tags>("tags", "[]string"),
    F<Doc, &Doc::Ratio>("ratio", "float64"),
    F<Doc, &Doc::Count>("count", "int64"),
    F<Doc, &Doc::On>("on", "bool"),
};
std::span<const Field<Doc>> Doc::JSONFields() { return kDocFields; }

// Decodes the text whole and byte by byte; both must agree.
Error DecodeBothWays(std::string_view text, Doc& out) {
  Doc whole;
  Error whole_err = Unmarshal(text, whole);
  ByteByByte source(text);
  JSONReader in(source);
  Error bytes_err = ReadValue(in, out, Target{"", "", "value"});
  EXPECT_EQ(whole_err.Text(), bytes_err.Text());
  // The fields are compared after a failure too: a fault late in the text must leave both records
  // alike.
  EXPECT_EQ(whole.Name, out.Name);
  EXPECT_EQ(whole.Tags, out.Tags);
  EXPECT_EQ(whole.Ratio, out.Ratio);
  EXPECT_EQ(whole.Count, out.Count);
  return bytes_err;
}

TEST(JSONReader, ReadsRecordsWholeAndPieceByPiece) {
  Doc doc;
  // NAME2 and skip match no field and are passed over, the latter with a "}]" inside a string that
  // must close nothing. Tags matches its field despite the capital.
  ASSERT_FALSE(
      DecodeBothWays(R"( { "name" : "a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00\ud800x" , "NAME2":1,)"
                     R"("Tags":["x","",null] ,"ratio":-1.25e+2,"count":-42,"on":true,)"
                     R"("skip":{"a":[1,2,{"b":[]}],"c":"}]"}} )",
                     doc));
  EXPECT_EQ(doc.Name,
            "a\"b\\c/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"
            "\xEF\xBF\xBDx");
  // A null element still takes its place in the list, as an empty string.
  EXPECT_EQ(doc.Tags, (std::vector<std::string>{"x", "", ""}));
  EXPECT_EQ(doc.Ratio, -125);
  EXPECT_EQ(doc.Count, -42);
  EXPECT_TRUE(doc.On);
}

TEST(JSONReader, FailsWithTheTextOfTheFirstFault) {
  struct Row {
    std::string text;
    std::string error;
  };
  // In 01 the zero is already a full number, so the 1 is reported as following the pair. In the
  // nesting row the object takes one level, so the 1000th bracket is the one too many.
  const Row rows[] = {
      {"", "EOF"},
      {R"({"name":"abc)", "unexpected EOF"},
      {R"({"tags":["a",)", "unexpected EOF"},
      {R"({"name" "x"})", "json: invalid character '\"' after object key"},
      {R"({"name":"x" "on":true})", "json: invalid character '\"' after object key:value pair"},
      {R"({"count":01})", "json: invalid character '1' after object key:value pair"},
      {R"({"ratio":1.})", "json: invalid character '}' after decimal point in numeric literal"},
      {R"({"on":tru})", "json: invalid character '}' in literal"},
      {"{\"name\":\"a\x01\"}", "json: invalid character '\\x01' in string literal"},
      {R"({"name":"\x"})", "json: invalid character 'x' in string escape code"},
      {R"({"tags":[1]})", "json: cannot unmarshal number into field Doc.tags of type []string"},
      {R"({"tags":[1,]})", "json: invalid character ']' looking for beginning of value"},
      {R"({"count":1.5})", "json: cannot unmarshal number 1.5 into field Doc.count of type int64"},
      {R"({"count":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Doc.count of type int64"},
      {R"({"ratio":1e999})",
       "json: cannot unmarshal number 1e999 into field Doc.ratio of type float64"},
      {R"(["x"])", "json: cannot unmarshal array into value of type Doc"},
      {R"({"skip":)" + std::string(2000, '['), "json: exceeded max depth"},
      {R"({"name":"a"} x)", "json: invalid character 'x' after top-level value"},
      {R"({"name":"a"}{})", "json: invalid character '{' after top-level value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Doc doc;
    EXPECT_EQ(DecodeBothWays(row.text, doc).Text(), row.error);
  }
}

TEST(JSONReader, SkipsWhatAFailedDecodeLeftOpen) {
  // The first name holds an object where a string is due, so its decode stops midway with tags
  // still unread.
  JSONReader in(R"([{"name":{"deep":[1,{"x":"]"}]},"tags":"t"},{"name":"ok"}])");
  ASSERT_FALSE(in.BeginArray());
  ASSERT_TRUE(in.NextElement().value());
  // NextElement opens nothing, so this is 1: just the outer array.
  const std::size_t depth = in.Depth();
  Doc bad;
  EXPECT_TRUE(ReadValue(in, bad, {}));
  // Without this the next call would still be inside the broken record instead of at the second
  // element.
  ASSERT_FALSE(in.SkipTo(depth));
  ASSERT_TRUE(in.NextElement().value());
  Doc good;
  ASSERT_FALSE(ReadValue(in, good, {}));
  EXPECT_EQ(good.Name, "ok");
  EXPECT_FALSE(in.NextElement().value());
}

}  // namespace
}  // namespace trevalon::core::json
