/*
 * Checks the time type against fixed instants and texts: writing, reading, conversion to the
 * system clock and JSON. Table rows pair each input with its exact text, and error cases start
 * from a known value so that an unwanted change shows. Equality is tested in two senses, since ==
 * also compares the zone offset while Equal looks only at the instant.
 */
#include "core/json_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/json_fields.h"

namespace trevalon::core {
namespace {

// Uses EXPECT because an ASSERT macro returns without a value and cannot stand in a function that
// returns one. After a failure the caller gets the zero time.
JSONTime Parse(std::string_view text) {
  JSONTime t;
  Error err = t.UnmarshalText(text);
  EXPECT_FALSE(err) << text << ": " << err.Text();
  return t;
}

TEST(JSONTime, WritesRFC3339InUTC) {
  struct Row {
    const char* name;
    JSONTime time;
    const char* text;
  };
  // The rows sit on the edges: any instant within the epoch's first second gives empty text, while
  // half a second earlier rounds down to second -1 with a fraction of .5. The leap day is in 2000,
  // a century year that is a leap year because 400 divides it.
  const Row rows[] = {
      {"zero time", JSONTime(), ""},
      {"the epoch", JSONTime::FromUnix(0), ""},
      {"half a second after the epoch", JSONTime::FromUnix(0, 500000000), ""},
      {"one second after the epoch", JSONTime::FromUnix(1), "1970-01-01T00:00:01Z"},
      {"half a second before the epoch",
       JSONTime::FromUnix(0, -500000000),
       "1969-12-31T23:59:59.5Z"},
      {"fraction trimmed", JSONTime::FromUnix(1529494461, 500000000), "2018-06-20T11:34:21.5Z"},
      {"nine digits", JSONTime::FromUnix(1529494461, 123456789), "2018-06-20T11:34:21.123456789Z"},
      {"one nanosecond", JSONTime::FromUnix(1529494461, 1), "2018-06-20T11:34:21.000000001Z"},
      {"offset written as UTC", JSONTime::FromUnix(1529494461, 0, 7200), "2018-06-20T11:34:21Z"},
      {"leap day", JSONTime::FromUnix(951782400), "2000-02-29T00:00:00Z"},
      {"first second of year 1",
       JSONTime::FromUnix(JSONTime::kZeroUnix + 1),
       "0001-01-01T00:00:01Z"},
      {"end of year 9999", JSONTime::FromUnix(253402300799), "9999-12-31T23:59:59Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.time.MarshalText(), row.text);
  }
  EXPECT_TRUE(JSONTime().IsZero());
  EXPECT_FALSE(JSONTime::FromUnix(0).IsZero());
}

TEST(JSONTime, ReadsRFC3339AndKeepsTheOffset) {
  // 13:34:21 in a zone two hours east is 11:34:21 in UTC, and the offset is kept as 7200 seconds.
  JSONTime t = Parse("2018-06-20T13:34:21.5+02:00");
  EXPECT_EQ(t.Unix(), 1529494461);
  EXPECT_EQ(t.Nanosecond(), 500000000);
  EXPECT_EQ(t.Offset(), 7200);
  EXPECT_EQ(t.MarshalText(), "2018-06-20T11:34:21.5Z");
  EXPECT_TRUE(t.Equal(Parse("2018-06-20T11:34:21.5Z")));
  EXPECT_NE(t, Parse("2018-06-20T11:34:21.5Z"));

  EXPECT_EQ(Parse("1969-12-31T19:00:00-05:00").Unix(), 0);
  EXPECT_EQ(Parse("2018-06-20T11:34:21.123456789Z").Nanosecond(), 123456789);
  // The tenth digit lies below a nanosecond and is dropped.
  EXPECT_EQ(Parse("2018-06-20T11:34:21.1234567891Z").Nanosecond(), 123456789);
  EXPECT_EQ(Parse("2000-02-29T00:00:00Z").Unix(), 951782400);
  // The default value has offset 0, so this text in UTC matches it under == as well.
  EXPECT_EQ(Parse("0001-01-01T00:00:00Z"), JSONTime());
}

TEST(JSONTime, EmptyTextIsTheZeroTime) {
  JSONTime t = JSONTime::FromUnix(1529494461);
  ASSERT_FALSE(t.UnmarshalText(""));
  EXPECT_TRUE(t.IsZero());
  EXPECT_EQ(t.MarshalText(), "");
}

TEST(JSONTime, RejectsMalformedTextAndKeepsTheValue) {
  // Each text breaks one rule, among them a lower-case z, an offset without its colon, February 29
  // in a common year, a point with no digits after it and text left over after the zone.
  const char* bad[] = {
      "2018-06-20",
      "2018-06-20T11:34:21",
      "2018-06-20 11:34:21Z",
      "2018-06-20T11:34:21z",
      "2018-13-20T11:34:21Z",
      "2018-02-29T11:34:21Z",
      "2018-06-20T24:00:00Z",
      "2018-06-20T11:60:00Z",
      "2018-06-20T11:34:60Z",
      "2018-06-20T11:34:21.Z",
      "2018-06-20T11:34:21+0200",
      "2018-06-20T11:34:21+24:00",
      "2018-06-20T11:34:21Zjunk",
      "18-06-20T11:34:21Z",
      "now",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    JSONTime t = JSONTime::FromUnix(42);
    Error err = t.UnmarshalText(text);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), std::string("parsing time \"") + text + "\" as RFC 3339");
    EXPECT_EQ(t, JSONTime::FromUnix(42));
  }
}

TEST(JSONTime, ConvertsToAndFromTheSystemClock) {
  auto now = std::chrono::system_clock::now();
  EXPECT_EQ(JSONTime::FromTimePoint(now).TimePoint(), now);
  // 1.5 seconds before the epoch is stored as second -2 plus half a second, because the
  // nanoseconds may not be negative.
  auto before = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1500));
  JSONTime t = JSONTime::FromTimePoint(before);
  EXPECT_EQ(t.Unix(), -2);
  EXPECT_EQ(t.Nanosecond(), 500000000);
  // Year 1 lies before the range of a 64-bit nanosecond count, so the conversion stops at the
  // clock's minimum.
  EXPECT_EQ(JSONTime().TimePoint(), std::chrono::system_clock::time_point::min());
}

TEST(JSONTime, IsAStringInJSON) {
  EXPECT_EQ(*json::Marshal(JSONTime::FromUnix(1, 250000000)), R"("1970-01-01T00:00:01.25Z")");
  EXPECT_EQ(*json::Marshal(JSONTime()), R"("")");
  JSONTime back;
  ASSERT_FALSE(json::Unmarshal(R"("1970-01-01T00:00:01.25Z")", back));
  EXPECT_EQ(back, JSONTime::FromUnix(1, 250000000));
}

// RFC 3339 has four digits for the year: what the reader accepts with an offset may land outside
// them in UTC, and the writer refuses it rather than write a text that does not read back.
TEST(JSONTime, TheWriterRefusesYearsOutsideFourDigits) {
  struct Row {
    const char* text;
    const char* written;  // nullptr: refused
  };
  // An offset of one minute is enough to leave the range: the second row is 00:00:59 on January 1
  // of year 10000 in UTC, and the fourth is 23:59 on the last day of the year before 0.
  const Row rows[] = {
      {"9999-12-31T23:59:59Z", R"("9999-12-31T23:59:59Z")"},
      {"9999-12-31T23:59:59-00:01", nullptr},
      {"0000-01-01T00:00:00Z", R"("0000-01-01T00:00:00Z")"},
      {"0000-01-01T00:00:00+00:01", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    JSONTime t;
    // Reading succeeds for every row, including those the writer refuses, because the reader
    // checks the year as written and not in UTC.
    ASSERT_FALSE(t.UnmarshalText(row.text));
    auto written = json::Marshal(t);
    if (row.written == nullptr) {
      EXPECT_EQ(written.error().Text(), "JSONTime: year outside of range [0,9999]");
      continue;
    }
    ASSERT_TRUE(written.ok()) << written.error().Text();
    EXPECT_EQ(*written, row.written);
    JSONTime back;
    ASSERT_FALSE(json::Unmarshal(*written, back));
    EXPECT_TRUE(back.Equal(t));
  }
}

}  // namespace
}  // namespace trevalon::core
