/*
 * Checks that seeded sources repeat themselves, keep Intn in range and can be shared between
 * threads. All seeds are fixed, so the single-threaded tests give the same result on each run.
 */
#include "shared-utils/pseudorandom/pseudorandom.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace trevalon::pseudorandom {
namespace {

TEST(Pseudorandom, TheSameSeedGivesTheSameSequence) {
  auto a = New(42);
  auto b = New(42);
  // Mixing operations and odd sizes such as 5 and 13 also compares the bytes left over in a word
  // between calls.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(a->Bytes(5), b->Bytes(5));
    EXPECT_EQ(a->Intn(1000), b->Intn(1000));
    EXPECT_EQ(a->String(16), b->String(16));
    std::vector<std::uint8_t> fa(13);
    std::vector<std::uint8_t> fb(13);
    a->FillBytes(fa);
    b->FillBytes(fb);
    EXPECT_EQ(fa, fb);
  }
}

TEST(Pseudorandom, DifferentSeedsGiveDifferentBytes) {
  EXPECT_NE(New(1)->Bytes(16), New(2)->Bytes(16));
}

TEST(Pseudorandom, TheByteStreamDoesNotDependOnReadSizes) {
  auto whole = New(7);
  auto pieces = New(7);
  const auto expected = whole->Bytes(20);
  std::vector<std::uint8_t> got;
  // The sizes add up to 20. The read of 9 starts at byte 3 and crosses the 8-byte word boundary,
  // so it needs both leftover and new bytes.
  for (std::size_t n : {std::size_t{3}, std::size_t{9}, std::size_t{1}, std::size_t{7}}) {
    const auto part = pieces->Bytes(n);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, expected);
}

TEST(Pseudorandom, IntnStaysBelowItsBound) {
  auto source = New(3);
  EXPECT_EQ(source->Intn(1), 0);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 500; ++i) {
    const auto v = source->Intn(36);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 36);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 36u);
}

// No values are compared, since thread timing decides who gets which bytes. The joins must come
// before source goes out of scope, because the threads hold a reference to it.
TEST(Pseudorandom, ConcurrentCallersShareOneSourceSafely) {
  auto source = New(11);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&source] {
      for (int i = 0; i < 1000; ++i) {
        (void)source->Intn(100);
        (void)source->String(8);
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace trevalon::pseudorandom
