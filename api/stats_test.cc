/*
 * Checks the statistics messages by exact wire bytes, error texts, comparison results and printed
 * forms. Tests run on a fixture that calls Init() first, then build messages in place or decode
 * them from hex. The expected bytes are spelled out, so a change to a field number, to the field
 * order or to the treatment of zeros shows up as a mismatch.
 */
#include "api/stats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "api/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api {
namespace {

using core::testkit::HexBytes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(StatsTest, Conformance) { wire::conformance::CheckPackage("api."); }

TEST_F(StatsTest, Registered) {
  wire::conformance::CheckRegisteredInSchemaOrder("api.");
  // The index is a path of zero-based positions in the schema file: {2, 2} is the third message
  // nested in the third top-level message.
  EXPECT_EQ(SystemStats_MemoryStats::Descriptor().index, (std::vector<int>{2, 2}));
  EXPECT_EQ(ComponentStats_MemoryStats::Descriptor().index, (std::vector<int>{3, 1}));
}

TEST_F(StatsTest, Encodings) {
  // Zeros are left out of the encoding, and -0.0F compares equal to zero, so Rate5 writes nothing.
  // A NaN differs from zero and is written. Key 0d is field 1 with wire type 5 (1 << 3 | 5), and
  // 1.0F follows as 3f800000, low byte first.
  const Rates rates{.Rate1 = 1, .Rate5 = -0.0F, .Rate15 = kNaN};
  EXPECT_EQ(*rates.Marshal(), HexBytes("0d 0000803f 1d 0000c07f"));

  SystemStats system;
  system.Load = wire::Owned(SystemStats_Loadstats{.Load1 = 0.5F});
  system.Memory = wire::Owned(SystemStats_MemoryStats{.Total = 300});
  // 300 takes two varint bytes: ac carries the low seven bits, 44, and 02 adds 2 * 128.
  EXPECT_EQ(*system.Marshal(), HexBytes("0a05 0d0000003f 1a03 08ac02"));

  ComponentStats component{.Uptime = 1, .GcCpuFraction = 0.25F};
  // A present but empty message still goes out, as key 12 and length 0.
  component.Cpu.emplace();
  component.Memory = wire::Owned(ComponentStats_MemoryStats{.Heap = 128});
  EXPECT_EQ(*component.Marshal(), HexBytes("0801 1200 1a03 508001 2d0000803e"));

  const Percentiles zeros{.Percentile1 = -0.0F, .Percentile99 = -0.0F};
  EXPECT_EQ(zeros.Size(), 0U);
  // The largest value fills a ten-byte varint, and the key adds one byte.
  EXPECT_EQ((SystemStats_MemoryStats{.Total = ~std::uint64_t{0}}.Size()), 11U);

  // A NaN keeps its payload bits through a round trip.
  const float payload = std::bit_cast<float>(std::uint32_t{0x7fa00001});
  Rates back;
  ASSERT_FALSE(back.Unmarshal(*(Rates{.Rate5 = payload}.Marshal())));
  // Compared as bits because a NaN does not equal itself. The pattern has the quiet bit clear,
  // which a floating-point conversion on the way could set.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back.Rate5), 0x7fa00001U);
}

TEST_F(StatsTest, Decoding) {
  SystemStats system;
  // Load comes twice, with Load1 and then Load5. The second occurrence merges into the first, so
  // both values survive.
  ASSERT_FALSE(system.Unmarshal(HexBytes("0a05 0d0000003f 0a05 150000803e")));
  ASSERT_TRUE(system.Load);
  EXPECT_EQ(system.Load->Load1, 0.5F);
  EXPECT_EQ(system.Load->Load5, 0.25F);

  ComponentStats_MemoryStats memory;
  // Key 18 is field 3, skipped as unknown, and key 58 is field 11, Stack. Skipped bytes are not
  // kept, hence a size of 2.
  ASSERT_FALSE(memory.Unmarshal(HexBytes("1801 5805")));
  EXPECT_EQ(memory.Stack, 5U);
  EXPECT_EQ(memory.Size(), 2U);

  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // An empty text stands for success. A group from 33 to 34 is skipped whole, so the 08 inside it
  // is not taken for Rate1 with a wrong wire type. The overflowing key still continues after ten
  // bytes, the longest a 64-bit varint can be.
  const Row rates_rows[] = {
      {"wrong wire type", "08", "proto: wrong wireType = 0 for field Rate1"},
      {"illegal tag", "00", "proto: Rates: illegal tag 0 (wire type 0)"},
      {"end group", "0c", "proto: Rates: wiretype end group for non-group"},
      {"short float", "0d000000", "unexpected EOF"},
      {"illegal wire type", "36", "proto: illegal wireType 6"},
      {"skipped group", "33 0801 34", ""},
      {"field 2^32+1", "8d8080801000000000", ""},
      {"overflowing key", "8080808080808080808001", "proto: integer overflow"},
  };
  for (const Row& row : rates_rows) {
    SCOPED_TRACE(row.name);
    Rates m;
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  // The ten-byte length is 2^64 - 1, which is -1 as a signed number. The nested case announces
  // five bytes and has three.
  const Row system_rows[] = {
      {"wrong wire type", "1d", "proto: wrong wireType = 5 for field Memory"},
      {"negative length",
       "0a ffffffffffffffffff01",
       "proto: negative length found during unmarshaling"},
      {"short nested", "0a05 0d0000", "unexpected EOF"},
  };
  for (const Row& row : system_rows) {
    SCOPED_TRACE(row.name);
    SystemStats m;
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
    // These inputs fail before any content of Load is read, so no empty Load is left behind.
    EXPECT_FALSE(m.Load);
  }
  EXPECT_EQ(SystemStats().Unmarshal(HexBytes("0a ffffffffffffffffff01")), ErrInvalidLengthApi);
  EXPECT_EQ(Rates().Unmarshal(HexBytes("8080808080808080808001")), ErrIntOverflowApi);

  ComponentStats component;
  EXPECT_EQ(component.Unmarshal(HexBytes("1201 08")).Text(),
            "proto: wrong wireType = 0 for field User");
  // Here the length is valid and the error lies inside, so Cpu exists although its decoding
  // failed.
  ASSERT_TRUE(component.Cpu);
  EXPECT_EQ(component.Memory.get(), nullptr);
  EXPECT_EQ(ComponentStats().Unmarshal(HexBytes("1a01 00")).Text(),
            "proto: MemoryStats: illegal tag 0 (wire type 0)");
}

TEST_F(StatsTest, Comparison) {
  const Rates nan{.Rate1 = kNaN};
  EXPECT_FALSE(nan.Equal(nan));
  EXPECT_EQ(nan.VerboseEqual(nan).Text(), "Rate1 this(NaN) Not Equal that(NaN)");
  EXPECT_TRUE((Percentiles{.Percentile50 = -0.0F}.Equal(Percentiles{})));

  SystemStats absent;
  SystemStats empty;
  empty.Load.emplace();
  // An absent message and a present empty one are different values.
  EXPECT_EQ(absent.VerboseEqual(empty).Text(),
            "Load this(nil) Not Equal that(&SystemStats_Loadstats{Load1:0,Load5:0,Load15:0,})");
  EXPECT_TRUE(absent.Equal(SystemStats()));
  EXPECT_TRUE(wire::Equal<SystemStats>(nullptr, nullptr));

  const ComponentStats a{.Uptime = 1, .GcCpuFraction = 1};
  const ComponentStats_MemoryStats memory;
  // GcCpuFraction differs too, but only the first difference in field order is reported.
  EXPECT_EQ(a.VerboseEqual(ComponentStats{}).Text(), "Uptime this(1) Not Equal that(0)");
  EXPECT_EQ(wire::VerboseEqual<ComponentStats_MemoryStats>(nullptr, &memory).Text(),
            "that is type *ComponentStats_MemoryStats but is not nil && this == nil");
  // The cast makes this a null of the message's type, which has a text of its own.
  EXPECT_EQ(Rates().VerboseEqual(static_cast<const Rates*>(nullptr)).Text(),
            "that is type *Rates but is nil && this != nil");
}

TEST_F(StatsTest, Text) {
  EXPECT_EQ((Rates{.Rate1 = 1, .Rate15 = 0.5F}.String()), "&Rates{Rate1:1,Rate5:0,Rate15:0.5,}");
  SystemStats system;
  system.Load = wire::Owned(SystemStats_Loadstats{.Load1 = 0.5F});
  system.Memory = wire::Owned(SystemStats_MemoryStats{.Total = 300});
  EXPECT_EQ(system.String(),
            "&SystemStats{Load:&SystemStats_Loadstats{Load1:0.5,Load5:0,Load15:0,},Cpu:nil,"
            "Memory:&SystemStats_MemoryStats{Total:300,Available:0,Used:0,},}");
  EXPECT_EQ((ComponentStats_MemoryStats{.Heap = 128}.String()),
            "&ComponentStats_MemoryStats{Memory:0,Swap:0,Heap:128,Stack:0,}");
  EXPECT_EQ(wire::String<Percentiles>(nullptr), "nil");
  // Negative zero keeps its sign in the text, although comparison and encoding treat it as zero.
  const Percentiles texts{.Percentile1 = 1e6F,
                          .Percentile5 = 100000,
                          .Percentile10 = 1e-5F,
                          .Percentile25 = -0.0F,
                          .Percentile50 = kNaN};
  EXPECT_EQ(texts.String(),
            "&Percentiles{Percentile1:1e+06,Percentile5:100000,Percentile10:1e-05,"
            "Percentile25:-0,Percentile50:NaN,Percentile75:0,Percentile90:0,Percentile95:0,"
            "Percentile99:0,}");
}

TEST_F(StatsTest, Getters) {
  // A null passes through both getters and ends as zero, so a chain needs no check in between.
  EXPECT_EQ(GetUser(GetCpu(static_cast<const SystemStats*>(nullptr))), 0.0F);
  EXPECT_EQ(GetHeap(GetMemory(static_cast<const ComponentStats*>(nullptr))), 0U);
  const ComponentStats c{.Goroutines = 7};
  EXPECT_EQ(GetGoroutines(&c), 7U);
}

}  // namespace
}  // namespace trevalon::api
