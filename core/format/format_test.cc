/*
 * Compares each text form with exact expected bytes, mostly through tables of inputs placed on
 * both sides of a threshold or at the limits of a type. A loop runs every row under SCOPED_TRACE,
 * which puts the row's text in a failure message, since all rows fail at the same source line.
 * EXPECT checks let the later rows run after a failure. The duration form is tested here as well,
 * although it has its own header.
 */
#include "core/format/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/format/duration.h"

namespace trevalon::core::format {
namespace {

TEST(FormatFloat64, WritesTheShortestRoundTripText) {
  struct Row {
    double value;
    const char* text;
  };
  // 123456 against 1e6 and 0.0001 against 0.00001 straddle the two switches to exponent form. The
  // largest double needs 17 digits to read back; the smallest denormal needs one.
  const Row rows[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {868.1, "868.1"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatFloat64(row.value), row.text);
  }
}

TEST(FormatFloat32, UsesTheShortestDigitsOfThe32BitValue) {
  struct Row {
    float value;
    const char* text;
  };
  // 16777216 is 2 to the 24th and needs all eight digits. Widened to double, 868.1F would show
  // more digits than the four expected.
  const Row rows[] = {
      {0.1F, "0.1"},
      {868.1F, "868.1"},
      {-120.5F, "-120.5"},
      {16777216.0F, "1.6777216e+07"},
      {1e6F, "1e+06"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {-0.0F, "-0"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatFloat32(row.value), row.text);
  }
}

TEST(FormatJSONFloat, UsesPlainDecimalsBetweenOneMillionthAnd1e21) {
  struct Row {
    // Float rows are widened to double here and narrowed again when bits is 32, which loses
    // nothing.
    double value;
    int bits;
    const char* text;
  };
  // 1e6 stays plain here, unlike in the default form. 1e-7 checks that the exponent's padding
  // goes, and 1.5e-10 that a real zero at its end stays.
  const Row rows[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {1e6, 64, "1000000"},
      {1e20, 64, "100000000000000000000"},
      {1e21, 64, "1e+21"},
      {0.000001, 64, "0.000001"},
      {0.0000001, 64, "1e-7"},
      {1.5e-10, 64, "1.5e-10"},
      {0.1F, 32, "0.1"},
      {868.1F, 32, "868.1"},
      {-7.25F, 32, "-7.25"},
      {std::numeric_limits<float>::max(), 32, "3.4028235e+38"},
      {1e20F, 32, "100000000000000000000"},
      {1e-7F, 32, "1e-7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = FormatJSONFloat(row.value, row.bits);
    // The result is dereferenced next, so a failure has to stop the test, not just be recorded.
    ASSERT_TRUE(text.ok()) << text.error().Text();
    EXPECT_EQ(*text, row.text);
  }
}

TEST(FormatJSONFloat, RejectsNaNAndInfinities) {
  EXPECT_EQ(FormatJSONFloat(std::nan(""), 64).error().Text(), "json: unsupported value: NaN");
  // Goes through the 32-bit branch: an infinity is still one after narrowing to float.
  EXPECT_EQ(FormatJSONFloat(std::numeric_limits<double>::infinity(), 32).error().Text(),
            "json: unsupported value: +Inf");
}

TEST(Quote, EscapesLikeGo) {
  struct Row {
    // A std::string, not a C string, so that the row starting with a zero byte can give its length
    // and keep all three bytes.
    std::string text;
    const char* quoted;
  };
  // Raw literals show the escapes as they are output. Rows whose characters print unchanged use
  // ordinary literals, as their expected text holds the UTF-8 bytes themselves. The surrogate and
  // overlong rows expect one \x escape per byte, since decoding resumes one byte after each error.
  const Row rows[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // é and € print as they are
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},                  // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},    // a surrogate is not valid UTF-8
      {"\xc0\xaf", R"("\xc0\xaf")"},            // overlong form
      {"\xc2\x85", R"("\u0085")"},              // C1 control
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero-width space
      {"\xef\xbb\xbf", R"("\ufeff")"},          // byte-order mark
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // an encoded U+FFFD is a character like any other
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    EXPECT_EQ(Quote(row.text), row.quoted);
  }
}

TEST(QuoteJSON, EscapesControlsHtmlAndInvalidBytes) {
  struct Row {
    std::string text;
    const char* quoted;
  };
  const Row rows[] = {
      {"", R"("")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x08\x0c\x1f", 4), R"("\u0000\u0008\u000c\u001f")"},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\x7f", "\"\x7f\""},
      {"\xff!", R"("\ufffd!")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    EXPECT_EQ(QuoteJSON(row.text), row.quoted);
  }
}

TEST(FormatDuration, WritesTheCompactForm) {
  using std::chrono::nanoseconds;
  struct Row {
    std::int64_t ns;
    const char* text;
  };
  // 999999999 is the last value below one second, so it still uses milliseconds. 3601 seconds
  // gives 1 second, then 60 minutes, which leave 0 and carry 1 hour: the zero minutes are written.
  // The minimum has a magnitude that does not fit in a signed 64-bit count, which tests the
  // unsigned negation.
  const Row rows[] = {
      {0, "0s"},
      {850, "850ns"},
      {1000, "1\xc2\xb5s"},
      {1500, "1.5\xc2\xb5s"},
      {12503000, "12.503ms"},
      {999999999, "999.999999ms"},
      {1000000000, "1s"},
      {1600000000, "1.6s"},
      {120000000000, "2m0s"},
      {3601000000000, "1h0m1s"},
      {-1500000000, "-1.5s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatDuration(nanoseconds(row.ns)), row.text);
  }
}

TEST(IsPrint, SeparatesGraphicsFromControlsAndSpaces) {
  EXPECT_TRUE(IsPrint(U' '));
  EXPECT_TRUE(IsPrint(U'~'));
  EXPECT_FALSE(IsPrint(U'\x7f'));
  EXPECT_TRUE(IsPrint(U'\u00e9'));
  // U+00A1 comes right after the range that ends with the no-break space, as U+3001 does after
  // U+3000; both check that a range's end is not overrun.
  EXPECT_TRUE(IsPrint(U'\u00a1'));
  EXPECT_FALSE(IsPrint(U'\u00ad'));
  EXPECT_FALSE(IsPrint(U'\u3000'));
  EXPECT_TRUE(IsPrint(U'\u3001'));
  // Not in the range table: the mask for the last two code points of a plane rejects it.
  EXPECT_FALSE(IsPrint(U'\U0001FFFE'));
  EXPECT_TRUE(IsPrint(U'\U0001F600'));
}

TEST(PrintableASCIIPrefix, StopsAtTheFirstByteOutsideBlankToTilde) {
  struct Row {
    std::string text;
    std::size_t want;
  };
  // Seventeen bytes: two whole words and one byte over, with both ends of the accepted range.
  const std::string printable = " !0123456789AZaz~";
  // Literals are split after a hex escape because the letters a to f that follow would be read as
  // part of it. In "abcdefghij\x01k" the first word passes, the word ending the text fails, and
  // the byte loop moves from 8 to 10.
  const Row rows[] = {
      {"", 0},
      {printable, printable.size()},
      // Each kind of stop, in the first word, at a word's edge and in the tail.
      {"ab\x1f"
       "cdefghij",
       2},
      {"abcdefgh\x7f"
       "ij",
       8},
      {printable + "\x80", printable.size()},
      {"abcdefghijklmno\xff", 15},
      {std::string("abcdefg\0", 8), 7},
      {"\xc3\xa9"
       "abcdefgh",
       0},
      // The bytes after the last whole word.
      {"abcdefgh", 8},
      {"abcdefgh\n", 8},
      {"abcdefghij\x01k", 10},
      {"abcdefghijklmn~", 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(PrintableASCIIPrefix(row.text), row.want);
  }
}

}  // namespace
// The rows vary where the limit falls: before, inside and just after a multi-byte character. The
// count in the note is always the full input length, not what was dropped.
TEST(PeerText, IsCutToItsLimitAtACharacterBoundaryWithItsFullLength) {
  struct Row {
    std::string text;
    std::size_t max;
    std::string want;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // 1023 letters put the first byte of a two-byte character at the limit's last place. Dropping
  // one letter with substr(1) does the same for the euro sign, with two of its bytes inside the
  // limit.
  const std::string a1023(1023, 'a');
  const std::string a1024(1024, 'a');
  std::string huge;  // as large as the answer first seen with it
  // 60 times 2 to the 20th bytes, which still come out as 1024 and a short note.
  huge.append(62914560, 'e');
  const Row rows[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd... (5 bytes in all)"},
      {"ab" + euro, 5, "ab" + euro},
      // Neither of the euro's last two bytes is the first of what is kept after the cut.
      {"ab" + euro + "x", 3, "ab... (6 bytes in all)"},
      {"ab" + euro + "x", 4, "ab... (6 bytes in all)"},
      {"ab" + euro + "x", 5, "ab" + euro + "... (6 bytes in all)"},
      {euro + euro, 2, "... (6 bytes in all)"},
      {"", kMaxPeerText, ""},
      {a1024, kMaxPeerText, a1024},
      {a1024 + "a", kMaxPeerText, a1024 + "... (1025 bytes in all)"},
      // The limit falls inside a two-byte and a three-byte sequence: both are left out whole.
      {a1023 + "\xC3\xA9", kMaxPeerText, a1023 + "... (1025 bytes in all)"},
      {a1023.substr(1) + euro, kMaxPeerText, a1023.substr(1) + "... (1025 bytes in all)"},
      {"ab\xF0\x9F\x98\x80", 3, "ab... (6 bytes in all)"},
      // The limit falls just after a whole sequence, which stays.
      {"\xC3\xA9x", 2, "\xC3\xA9... (3 bytes in all)"},
      {std::string(std::size_t{1} << 20, 't'),
       kMaxPeerText,
       std::string(1024, 't') + "... (1048576 bytes in all)"},
      {huge, kMaxPeerText, std::string(kMaxPeerText, 'e') + "... (62914560 bytes in all)"},
  };
  for (const Row& row : rows) {
    // Only the start of the expected text is traced, as some rows run past a thousand bytes.
    SCOPED_TRACE(row.want.substr(0, 40));
    EXPECT_EQ(PeerText(row.text, row.max), row.want);
  }
  // Leaves out max to check that the default is kMaxPeerText.
  EXPECT_EQ(PeerText(std::string(2000, 'e')),
            std::string(kMaxPeerText, 'e') + "... (2000 bytes in all)");
}

}  // namespace trevalon::core::format
