/*
 * Checks the generator of test values against fixed seeds, so each run of those tests sees the
 * same draws. The tests draw many values and check them one by one against their allowed sets,
 * then check the collected sets for full coverage. Two more compare a generator with a raw source
 * or a twin of the same seed. The last one goes through the process-wide generator, which needs
 * Init first.
 */
#include "shared-utils/randomvalues/randomvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "api/validation.h"
#include "shared-utils/pseudorandom/pseudorandom.h"

namespace trevalon::randomvalues {
namespace {

constexpr int kDraws = 5000;

VKLRandom Seeded(std::int64_t seed) { return VKLRandom(pseudorandom::New(seed)); }

// The 868 MHz band (863 to 870 MHz) and the 915 MHz band (902 to 928 MHz).
bool InEUBand(float mhz) { return mhz >= 863 && mhz <= 870; }
bool InUSBand(float mhz) { return mhz >= 902 && mhz <= 928; }
// A whole number of tenths (a channel centre on the 100 kHz grid, a signal-to-noise ratio in dB).
bool WholeTenths(float value) {
  // A float near 868 can be off by about 0.00003, or 0.0003 after the multiplication, so 868.1
  // passes within 0.001 while 868.15 gives 8681.5 and fails.
  const double tenths = static_cast<double>(value) * 10;
  return std::abs(tenths - std::round(tenths)) < 1e-3;
}

TEST(VKLRandom, IDsAreAlwaysValid) {
  auto generator = Seeded(1);
  std::set<std::size_t> lengths;
  bool saw_separator = false;
  for (int i = 0; i < kDraws; ++i) {
    const std::string id = generator.ID();
    SCOPED_TRACE(id);
    ASSERT_TRUE(api::ValidID(id));
    lengths.insert(id.size());
    const bool has_separator = id.find_first_of("-_") != std::string::npos;
    saw_separator = saw_separator || has_separator;
    // Separators are expected only in IDs of 8 characters or more.
    if (id.size() < 8) {
      EXPECT_FALSE(has_separator);
    }
  }
  // The set is ordered, so its ends are the shortest and longest lengths drawn; both limits must
  // really occur.
  EXPECT_EQ(*lengths.begin(), 2u);
  EXPECT_EQ(*lengths.rbegin(), 36u);
  EXPECT_TRUE(saw_separator);
  EXPECT_TRUE(api::ValidID(generator.AppID()));
  EXPECT_TRUE(api::ValidID(generator.DevID()));
}

TEST(VKLRandom, RadioValuesStayInTheirSets) {
  auto generator = Seeded(2);
  const std::set<std::string> datrs = {
      "SF12BW125", "SF11BW125", "SF10BW125", "SF9BW125", "SF8BW125", "SF7BW125", "SF7BW250"};
  const std::set<std::string> codrs = {"4/5", "4/6", "4/7", "4/8"};
  std::set<std::string> seen_datrs;
  std::set<std::string> seen_codrs;
  std::set<float> seen_freqs;
  std::set<bool> seen_bools;
  for (int i = 0; i < kDraws; ++i) {
    const std::string datr = generator.Datr();
    ASSERT_TRUE(datrs.count(datr)) << datr;
    seen_datrs.insert(datr);
    const std::string codr = generator.Codr();
    ASSERT_TRUE(codrs.count(codr)) << codr;
    seen_codrs.insert(codr);
    const float freq = generator.Freq();
    ASSERT_TRUE(InEUBand(freq) || InUSBand(freq)) << freq;
    ASSERT_TRUE(WholeTenths(freq)) << freq;
    seen_freqs.insert(freq);
    seen_bools.insert(generator.Bool());

    const std::int32_t rssi = generator.RSSI();
    ASSERT_GE(rssi, -117);
    ASSERT_LE(rssi, -1);
    const float lsnr = generator.LSNR();
    // The bounds lie half a step outside -1.9 and 5.4, so float rounding cannot fail an end value;
    // the whole-tenths check below rules out anything between.
    ASSERT_GE(lsnr, -1.95f);
    ASSERT_LE(lsnr, 5.45f);
    ASSERT_TRUE(WholeTenths(lsnr)) << lsnr;
  }
  // The loop proved that nothing outside the sets is drawn; equality adds that no member is left
  // out.
  EXPECT_EQ(seen_datrs, datrs);
  EXPECT_EQ(seen_codrs, codrs);
  // Every channel is drawn, from both bands.
  EXPECT_EQ(seen_freqs.size(), 18u);
  EXPECT_TRUE(std::any_of(seen_freqs.begin(), seen_freqs.end(), InEUBand));
  EXPECT_TRUE(std::any_of(seen_freqs.begin(), seen_freqs.end(), InUSBand));
  EXPECT_EQ(seen_bools.size(), 2u);
}

// Both sources start from one seed and advance together, so the calls must keep the same order and
// byte counts; one byte too many would shift every later comparison.
TEST(VKLRandom, IdentifiersAreFilledInByteOrder) {
  auto generator = Seeded(3);
  auto reference = pseudorandom::New(3);
  EXPECT_EQ(generator.DevNonce().Bytes(), reference->Bytes(2));
  EXPECT_EQ(generator.AppNonce().Bytes(), reference->Bytes(3));
  EXPECT_EQ(generator.NetID().Bytes(), reference->Bytes(3));
  EXPECT_EQ(generator.DevAddr().Bytes(), reference->Bytes(4));
  EXPECT_EQ(generator.EUI64().Bytes(), reference->Bytes(8));
  EXPECT_EQ(generator.DevEUI().Bytes(), reference->Bytes(8));
  EXPECT_EQ(generator.AppEUI().Bytes(), reference->Bytes(8));
}

TEST(VKLRandom, TheSameSeedGivesTheSameValues) {
  auto a = Seeded(4);
  auto b = Seeded(4);
  // Mixing kinds of values shows that both generators stay in step from one call to the next.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(a.ID(), b.ID());
    EXPECT_EQ(a.DevEUI(), b.DevEUI());
    EXPECT_EQ(a.String(12), b.String(12));
  }
}

TEST(String, ComesFromTheProcessWideGenerator) {
  Init();
  // The second call checks that a repeated start-up leaves a working generator.
  Init();
  EXPECT_EQ(String(16).size(), 16u);
  // Odd lengths come out one character short: 5 gives 4, and 1 gives none.
  EXPECT_EQ(String(5).size(), 4u);
  EXPECT_EQ(String(1), "");
  EXPECT_EQ(String(0), "");
  EXPECT_NE(String(16), String(16));
  EXPECT_TRUE(New() != nullptr);
}

}  // namespace
}  // namespace trevalon::randomvalues
