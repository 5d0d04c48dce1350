/*
 * Checks the default logger, the text of each kind of value, the merging of fields and the printf
 * formatting. Recorder collects what is logged, and the loggers derived from it write to the same
 * list. The default logger is shared by the whole process, so the test that installs a recorder
 * also puts the no-op logger back, and the test of the initial state relies on that.
 */
#include "shared-utils/log/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace trevalon::log {
namespace {

// Records the messages it is given, with the fields of the logger they went through.
class Recorder final : public Interface {
 public:
  struct Line {
    Level level;
    std::string message;
    Fields fields;
  };
  explicit Recorder(std::shared_ptr<std::vector<Line>> lines, Fields fields = {})
      : lines_(std::move(lines)), fields_(std::move(fields)) {}

  void Log(Level level, std::string_view message) const override {
    lines_->push_back(Line{level, std::string(message), fields_});
  }
  Logger WithError(const trevalon::Error& err) const override {
    // Adds only the error's text, with no "source" field.
    return WithField("error", err.Text());
  }
  Logger WithField(std::string_view name, Value value) const override {
    // Works on a copy, since a logger must stay unchanged when another is derived from it.
    Fields f = fields_;
    f.Set(name, std::move(value));
    return std::make_shared<Recorder>(lines_, std::move(f));
  }
  Logger WithFields(Fields fields) const override {
    Fields f = fields_;
    // The given fields are merged into the logger's own, so for a shared name the given value
    // wins.
    f.Merge(fields);
    return std::make_shared<Recorder>(lines_, std::move(f));
  }

 private:
  std::shared_ptr<std::vector<Line>> lines_;
  Fields fields_;
};

TEST(Default, IsTheNoopLoggerUntilSet) {
  Logger logger = Get();
  ASSERT_TRUE(logger);
  EXPECT_EQ(logger, Noop());
  logger->Info("nothing happens");
  logger->Fatal("not even this ends the process");
  logger->Fatalf("nor %s", "this");
  // Compares pointers: the whole chain must hand back the one shared no-op object.
  EXPECT_EQ(logger->WithField("a", 1)->WithError(Error::New("x"))->WithFields({{"b", 2}}), Noop());
}

TEST(Default, SetReplacesItAndNullRestoresTheNoopLogger) {
  auto lines = std::make_shared<std::vector<Recorder::Line>>();
  Logger recorder = std::make_shared<Recorder>(lines);
  Set(recorder);
  EXPECT_EQ(Get(), recorder);
  Get()->WithField("DeviceID", "dev1")->Info("Migrated device");
  Get()->Warnf("Migrated %d out of %d devices", 1, 2);
  // Restored before the first ASSERT, which leaves the test at once on failure and would otherwise
  // leave the recorder installed for later tests.
  Set(nullptr);
  EXPECT_EQ(Get(), Noop());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].level, Level::kInfo);
  EXPECT_EQ((*lines)[0].message, "Migrated device");
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_NE((*lines)[0].fields.Find("DeviceID"), nullptr);
  EXPECT_EQ((*lines)[0].fields.Find("DeviceID")->Text(), "dev1");
  EXPECT_EQ((*lines)[1].level, Level::kWarn);
  EXPECT_EQ((*lines)[1].message, "Migrated 1 out of 2 devices");
}

// Has nothing but a String() method, which is enough for Value to accept it and take its text.
struct Named {
  std::string String() const { return "70B3D57ED0000001"; }
};

TEST(Value, PrintsEachKindInItsDefaultText) {
  struct Row {
    const char* name;
    Value value;
    const char* text;
  };
  using namespace std::chrono_literals;
  // Several rows sit at an edge: the largest uint64 does not fit a signed integer, 0.1F would show
  // extra digits if it were printed as a double, and an empty Error prints like nil.
  const Row rows[] = {
      {"nil", Value(), "<nil>"},
      {"text", "dev1", "dev1"},
      {"std::string", std::string("a b"), "a b"},
      {"int", -42, "-42"},
      {"uint64", std::uint64_t{18446744073709551615u}, "18446744073709551615"},
      {"uint8", std::uint8_t{7}, "7"},
      {"bool", true, "true"},
      {"double", 1e6, "1e+06"},
      {"float", 0.1F, "0.1"},
      {"bytes", Value::Bytes{1, 171}, "[1 171]"},
      {"duration", 1500us, "1.5ms"},
      {"error", Error::New("boom"), "boom"},
      {"no error", Error(), "<nil>"},
      {"stringer", Named{}, "70B3D57ED0000001"},
      {"21 bytes",
       std::array<std::uint8_t, 21>{0x0A, 1,  2,  3,  4,  5,  6,    7,    8,    9,   10,
                                    11,   12, 13, 14, 15, 16, 0xAB, 0xCD, 0xEF, 0x00},
       "A-0102030405060708-090A0B0C0D0E0F10-ABCDEF00"},
  };
  for (const Row& row : rows) {
    // All rows share one EXPECT, so the trace tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value.Text(), row.text);
  }
  EXPECT_TRUE(Value("x").IsText());
  EXPECT_FALSE(Value(Named{}).IsText());
  EXPECT_TRUE(Value(Value::Bytes{}).IsBytes());
}

TEST(Fields, ALaterValueOfTheSameNameReplacesTheEarlierInPlace) {
  // The second "a" creates no new entry: it changes the first to 3, and "a" keeps its place ahead
  // of "b".
  Fields fields{{"a", 1}, {"b", 2}, {"a", 3}};
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.begin()->name, "a");
  EXPECT_EQ(fields.Find("a")->Text(), "3");
  fields.Merge(Fields{{"b", "x"}, {"c", true}});
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields.Find("b")->Text(), "x");
  EXPECT_EQ(fields.Find("missing"), nullptr);
}

TEST(Sprintf, FormatsLikeGo) {
  using namespace std::chrono_literals;
  struct Row {
    const char* format;
    std::vector<Value> args;
    const char* text;
  };
  // Some results are easy to misread. 2.25 with "%5.1f" is an exact tie, which rounds to the even
  // digit and gives 2.2, padded to five places. "%05d" of -42 counts the sign in the width, hence
  // -0042. The last rows cover mismatches, which are reported inside the text.
  const Row rows[] = {
      {"Migrated %d out of %d devices", {3, 5}, "Migrated 3 out of 5 devices"},
      {"100%%", {}, "100%"},
      {"%v|%s|%q", {"a", "b", "c\n"}, "a|b|\"c\\n\""},
      {"%6s|%-6s|", {"INFO", "ab"}, "  INFO|ab    |"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%5d|%-5d|%05d|%+d", {42, 42, -42, 7}, "   42|42   |-0042|+7"},
      {"%x %X %#x %o %b", {255, 255, 255, 8, 5}, "ff FF 0xff 10 101"},
      {"%x %X", {"hi", Value::Bytes{0x0A, 0xFF}}, "6869 0AFF"},
      {"%v %d %s", {Value::Bytes{1, 2}, Value::Bytes{3}, Value::Bytes{'o', 'k'}}, "[1 2] [3] ok"},
      {"%v %g %.2f %e %.3g",
       {1e6, 0.1F, 3.14159, 1234.5, 100000.0},
       "1e+06 0.1 3.14 1.234500e+03 1e+05"},
      {"%f %v %5.1f",
       {std::nan(""), -std::numeric_limits<double>::infinity(), 2.25},
       "NaN -Inf   2.2"},
      {"%t %v", {true, false}, "true false"},
      {"%v %s %d", {1500ms, 2s, 3ns}, "1.5s 2s 3"},
      {"%v: %s", {Error::New("boom"), Named{}}, "boom: 70B3D57ED0000001"},
      {"%c%c", {72, 0x20AC}, "H\xe2\x82\xac"},
      {"%d", {"x"}, "%!d(string=x)"},
      {"%s", {Value()}, "%!s(<nil>)"},
      {"%v", {Value()}, "<nil>"},
      {"%d %d", {1}, "1 %!d(MISSING)"},
      {"%d", {1, "x", Value()}, "1%!(EXTRA string=x, <nil>)"},
      {"end%", {}, "end%!(NOVERB)"},
      {"%z", {1}, "%!z(int=1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(Sprintf(row.format, row.args), row.text);
  }
  // Format turns plain arguments into values itself and must then agree with Sprintf.
  EXPECT_EQ(Format("%s=%v", "n", 1.5), "n=1.5");
}

}  // namespace
}  // namespace trevalon::log
