/*
 * Checks how VKLRandom turns bytes into integers and texts by feeding it scripted bytes, for which
 * the result can be worked out by hand. A script that is too short fails the read and so stops the
 * process, which means that a test also notices when more bytes are drawn than expected. The
 * secure source has no predictable output, so only lengths, alphabet, ranges and variety are
 * checked there.
 */
#include "shared-utils/random/random.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trevalon::random {
namespace {

// Hands out the given bytes in order; fails once they run out.
class ScriptedReader final : public Reader {
 public:
  // The counter belongs to the caller and must outlive the reader; null means that reads are not
  // counted.
  explicit ScriptedReader(std::vector<std::uint8_t> bytes, std::size_t* reads = nullptr)
      : bytes_(bytes.begin(), bytes.end()), reads_(reads) {}

  Error Read(std::span<std::uint8_t> buffer) override {
    if (reads_ != nullptr) ++*reads_;
    // A read that asks for too much takes nothing from the script.
    if (buffer.size() > bytes_.size()) return Error::New("script ran out");
    for (auto& b : buffer) {
      b = bytes_.front();
      bytes_.pop_front();
    }
    return Error();
  }

 private:
  std::deque<std::uint8_t> bytes_;
  std::size_t* reads_;
};

VKLRandom Scripted(std::vector<std::uint8_t> bytes, std::size_t* reads = nullptr) {
  return VKLRandom(std::make_unique<ScriptedReader>(std::move(bytes), reads));
}

// An empty text passes, as it must for the lengths 0 and 1 below.
bool IsBase64URL(const std::string& text) {
  return text.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(VKLRandom, IntnDrawsBigEndianBytesByRejection) {
  struct Row {
    std::string name;
    std::int64_t n;
    std::vector<std::uint8_t> bytes;
    std::int64_t want;
  };
  // In "two", the mask keeps only the lowest bit of 0xFE, which is 0. In "int32 bound", 2147483646
  // needs 31 bits, so the first byte keeps 7 and 0x80 becomes 0, leaving 5.
  const std::vector<Row> rows = {
      // 9 needs 4 bits: 0xFF -> 15 and 0x1C -> 12 are rejected, 0x07 -> 7 is taken.
      {"rejects until below n", 10, {0xFF, 0x1C, 0x07}, 7},
      {"two", 2, {0xFE}, 0},
      {"power of two keeps every bit it needs", 256, {0xAB}, 0xAB},
      {"two bytes big-endian", 300, {0x01, 0x02}, 0x0102},
      {"high bits of the first byte cleared", 300, {0xFF, 0x02}, 0x0102},
      {"int32 bound", 2147483647, {0x80, 0x00, 0x00, 0x05}, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto source = Scripted(row.bytes);
    EXPECT_EQ(source.Intn(row.n), row.want);
  }
}

TEST(VKLRandom, IntnOfOneReadsNothing) {
  std::size_t reads = 0;
  // The script is empty, so drawing even one byte would panic; the counter also rules out a read
  // of zero bytes.
  auto source = Scripted({}, &reads);
  EXPECT_EQ(source.Intn(1), 0);
  EXPECT_EQ(reads, 0u);
}

TEST(VKLRandom, StringLengths) {
  struct Row {
    std::size_t n;
    std::size_t length;
  };
  // The short cases come from rounding down to whole bytes: 1 gives 6 / 8 = 0 bytes and no text,
  // and 9 gives 54 / 8 = 6 bytes and 8 characters.
  const std::vector<Row> rows = {{16, 16}, {5, 4}, {1, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 4}, {9, 8}};
  auto source = New();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.n);
    const std::string text = source->String(row.n);
    EXPECT_EQ(text.size(), row.length);
    EXPECT_TRUE(IsBase64URL(text)) << text;
  }
}

TEST(VKLRandom, StringIsUnpaddedBase64URLOfTheBytes) {
  // The first three bytes split into the 6-bit values 62, 63, 62, 63, the two characters in which
  // base64url differs from plain base64.
  auto source = Scripted({0xFB, 0xFF, 0xBF, 0x00, 0x10, 0x83, 0xFF, 0xEF, 0x00, 0x01, 0x02, 0x03});
  EXPECT_EQ(source.String(16), "-_-_ABCD_-8AAQID");
  auto short_source = Scripted({0xFB, 0xFF, 0xBF});
  EXPECT_EQ(short_source.String(5), "-_-_");
}

TEST(VKLRandom, BytesAndFillBytesUseTheWholeBuffer) {
  auto source = Scripted({1, 2, 3, 4, 5});
  EXPECT_EQ(source.Bytes(2), (std::vector<std::uint8_t>{1, 2}));
  std::vector<std::uint8_t> buffer(3);
  source.FillBytes(buffer);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{3, 4, 5}));
}

TEST(VKLRandomDeathTest, AFailedReadStopsTheProcess) {
  auto source = Scripted({});
  // The call runs in a child process, and the pattern is matched against what that process writes
  // to standard error.
  EXPECT_DEATH(source.Bytes(4), "panic: random.Bytes: script ran out");
}

TEST(SecureSource, DrawsDifferentBytes) {
  Init();
  std::vector<std::uint8_t> a(32);
  std::vector<std::uint8_t> b(32);
  FillBytes(a);
  FillBytes(b);
  EXPECT_NE(a, b);
  auto source = New();
  std::set<std::int64_t> seen;
  // With 200 draws the chance of missing one of the seven values is about 3 in 10^13.
  for (int i = 0; i < 200; ++i) {
    const std::int64_t v = source->Intn(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
}

}  // namespace
}  // namespace trevalon::random
