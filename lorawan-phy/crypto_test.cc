/*
 * Checks the AES-CMAC and AES block calls against the examples of RFC 4493 and FIPS 197. Beyond
 * the plain vectors, the tests cover what the reused per-thread contexts could get wrong: a
 * message given in parts, a key change between two calls, and a first call on a new thread.
 */
#include "lorawan-phy/crypto.h"

#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <vector>

#include "core/test_bytes.h"
#include "lorawan-phy/init.h"

namespace trevalon::phy {
namespace {

using core::testkit::HexBytes;

// Dereferences the parse result unchecked, so `hex` must be a valid key.
core::AES128Key Key(const char* hex) { return *core::ParseAES128Key(hex); }

std::vector<std::uint8_t> Bytes(const Block& b) { return {b.begin(), b.end()}; }

class CryptoTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

// The four examples of RFC 4493.
struct CMACRow {
  // The name labels a failing row; message and MAC are hex, with spaces that HexBytes skips.
  const char* name;
  const char* message;
  const char* mac;
};
constexpr CMACRow kRFC4493[] = {
    {"empty", "", "bb1d6929 e9593728 7fa37d12 9b756746"},
    {"16 bytes", "6bc1bee2 2e409f96 e93d7e11 7393172a", "070a16b4 6b4d4144 f79bdd9d d04a287c"},
    {"40 bytes",
     "6bc1bee2 2e409f96 e93d7e11 7393172a ae2d8a57 1e03ac9c 9eb76fac 45af8e51 30c81c46 a35ce411",
     "dfa66747 de9ae630 30ca3261 1497c827"},
    {"64 bytes",
     "6bc1bee2 2e409f96 e93d7e11 7393172a ae2d8a57 1e03ac9c 9eb76fac 45af8e51 30c81c46 a35ce411 "
     "e5fbc119 1a0a52ef f69f2445 df4f9b17 ad2b417b e66c3710",
     "51f0bebf 7e3b9d92 fc497417 79363cfe"},
};
constexpr const char* kRFC4493Key = "2b7e151628aed2a6abf7158809cf4f3c";

TEST_F(CryptoTest, AESCMACGivesTheRFC4493Examples) {
  for (const CMACRow& row : kRFC4493) {
    SCOPED_TRACE(row.name);
    const auto message = HexBytes(row.message);
    auto mac = AESCMAC(Key(kRFC4493Key), {message});
    ASSERT_TRUE(mac.ok()) << mac.error().Text();
    EXPECT_EQ(Bytes(*mac), HexBytes(row.mac));
    // The parts are one message, wherever it is cut.
    const std::span<const std::uint8_t> all(message);
    // Steps of 7 put the cuts inside blocks: the 64-byte message is cut at 0, 7, 14 and so on up
    // to 63. The empty message gets one round, with three empty parts.
    for (std::size_t cut = 0; cut <= all.size(); cut += 7) {
      auto split = AESCMAC(Key(kRFC4493Key), {all.first(cut), {}, all.subspan(cut)});
      ASSERT_TRUE(split.ok());
      EXPECT_EQ(*split, *mac) << "cut at " << cut;
    }
  }
}

TEST_F(CryptoTest, AESBlocksGiveTheFIPS197ExampleBothWays) {
  const auto key = Key("000102030405060708090a0b0c0d0e0f");
  const auto plain = HexBytes("00112233 44556677 8899aabb ccddeeff");
  const auto cipher = HexBytes("69c4e0d8 6a7b0430 d8cdb780 70b4c55a");
  // Two blocks, so that decryption is seen to hold back none.
  std::vector<std::uint8_t> in = plain;
  // Both blocks hold the same text and are enciphered independently, so the same cipher block must
  // come out twice.
  in.insert(in.end(), plain.begin(), plain.end());
  std::vector<std::uint8_t> out(in.size());
  ASSERT_FALSE(AESEncryptBlocks(key, in, out));
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 16), cipher);
  EXPECT_EQ(std::vector(out.begin() + 16, out.end()), cipher);
  // Input and output are the same buffer here, which the block calls allow.
  ASSERT_FALSE(AESDecryptBlocks(key, out, out));
  EXPECT_EQ(out, in);
  // The key of a call is the key used, also right after another key.
  ASSERT_FALSE(AESEncryptBlocks(Key(kRFC4493Key), in, out));
  // Until this call the first block of `out` holds the other key's result, so a key left over in
  // the context would show.
  ASSERT_FALSE(AESEncryptBlocks(key, plain, std::span(out).first(16)));
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 16), cipher);
}

TEST_F(CryptoTest, EveryThreadGetsItsOwnContexts) {
  const auto message = HexBytes(kRFC4493[2].message);
  Block from_thread{};
  // The new thread starts without contexts, so this call has to make them; join() comes before the
  // result is read.
  std::thread t([&] { from_thread = *AESCMAC(Key(kRFC4493Key), {message}); });
  t.join();
  EXPECT_EQ(Bytes(from_thread), HexBytes(kRFC4493[2].mac));
}

}  // namespace
}  // namespace trevalon::phy
