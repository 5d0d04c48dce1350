#include "api/wire/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trevalon::api::wire {
namespace {

// A byte at a time: what every varint must decode to (bits past the 64th dropped), and where the
// input ends within it or it runs past ten bytes, with the groups read up to there.
struct Expected {
  Status status;
  std::uint64_t value;
  std::size_t length;
};
Expected Reference(const std::vector<std::uint8_t>& in) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < in.size() && i < 10; ++i) {
    v |= static_cast<std::uint64_t>(in[i] & 0x7FU) << (7 * i);
    if (in[i] < 0x80U) return {Status::kOk, v, i + 1};
  }
  return {in.size() >= 10 ? Status::kIntOverflow : Status::kUnexpectedEOF, v, 0};
}

// Every varint read two ways: alone in its input, and followed by more input (the reader then
// takes eight bytes at once).
void ExpectReads(const std::vector<std::uint8_t>& bytes) {
  const Expected want = Reference(bytes);
  for (std::size_t padding : {0U, 12U}) {
    SCOPED_TRACE(padding);
    std::vector<std::uint8_t> in = bytes;
    in.insert(in.end(), padding, 0xFFU);
    Reader r(in);
    std::uint64_t got = 0;
    const Status status = r.ReadVarint(got);
    if (padding > 0 && want.status == Status::kUnexpectedEOF) {
      // The padding continues the varint; the reference tells the outcome of the longer input.
      const Expected longer = Reference(in);
      EXPECT_EQ(status, longer.status);
      continue;
    }
    ASSERT_EQ(status, want.status);
    EXPECT_EQ(got, want.value);
    if (status != Status::kOk) continue;
    EXPECT_EQ(static_cast<std::size_t>(r.Position() - in.data()), want.length);
  }
}

TEST(Varint, EveryLengthWrittenMeasuredAndRead) {
  std::vector<std::uint64_t> values = {0, 1, 127, 128, 300, ~std::uint64_t{0}};
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t p = std::uint64_t{1} << bit;
    values.insert(values.end(), {p - 1, p, p + 1, p | (p >> 1), ~p});
  }
  for (std::uint64_t v : values) {
    SCOPED_TRACE(v);
    std::vector<std::uint8_t> bytes(kMaxVarintLength);
    bytes.resize(static_cast<std::size_t>(PutVarint(bytes.data(), v) - bytes.data()));
    EXPECT_EQ(LengthOfVarint(v), bytes.size());
    if (v != 0) {
      EXPECT_EQ(LengthOfNonZeroVarint(v), bytes.size());
    }
    ExpectReads(bytes);
  }
}

TEST(Varint, ReadsWhatNoWriterMakes) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {0x80, 0x00},                                                  // an overlong zero
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // a tenth group past bit 64
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},  // only the dropped bit
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // ten that ask for more
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // cut after nine
      {0x81},
      {},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectReads(cases[i]);
  }
}

}  // namespace
}  // namespace trevalon::api::wire
