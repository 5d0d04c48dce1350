/*
 * Checks the FRMPayload cipher and the join-accept cipher against published frames and fixed byte
 * strings. The payload cipher XORs a keystream, so its tests call it twice with the same arguments
 * to get the clear text back; join-accepts have one call for each way. An Error is false on
 * success, hence ASSERT_FALSE around calls that must work. The last test checks that refused
 * frames come back unchanged.
 */
#include "lorawan-phy/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "core/test_bytes.h"
#include "lorawan-phy/crypto.h"
#include "lorawan-phy/errors.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/test_frames.h"

namespace trevalon::phy {
namespace {

using core::testkit::HexBytes;
using testkit::FromHex;
using testkit::KeyFromHex;

class CipherTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(CipherTest, PublishedUplinkDeciphersToItsText) {
  const auto key = KeyFromHex(testkit::kDataUplinkAppSKey);
  PHYPayload p = testkit::DataUplink();
  ASSERT_FALSE(CipherFRMPayload(p, key));
  const auto& clear = std::get<MACPayload>(p.Payload).FRMPayload;
  EXPECT_EQ(std::string(clear.begin(), clear.end()), "test");
  // A second pass with the same key rebuilds the same keystream, so the whole frame must return to
  // what it was.
  ASSERT_FALSE(CipherFRMPayload(p, key));
  EXPECT_EQ(p, testkit::DataUplink());
}

TEST_F(CipherTest, KeystreamRunsOverSeveralBlocksWithThe32BitCounter) {
  // A downlink of 33 bytes (three blocks) whose counter has bits above the low 16.
  const auto key = KeyFromHex(testkit::kDataUplinkAppSKey);
  const auto addr = FromHex<core::DevAddr>("26012E43");
  // 33 is 2 * 16 + 1, so the third block lends just one byte of its keystream.
  std::vector<std::uint8_t> data(33);
  std::iota(data.begin(), data.end(), 0);
  const std::vector<std::uint8_t> plain = data;
  ASSERT_FALSE(CipherFRMPayload(data, key, Direction::kDownlink, addr, 0x00010203));
  EXPECT_EQ(data, HexBytes("B480B453F16AE2FD1DA16D0092CFA985 1A383F02B45CDF128F584DD881BCD85E FE"));
  ASSERT_FALSE(CipherFRMPayload(data, key, Direction::kDownlink, addr, 0x00010203));
  EXPECT_EQ(data, plain);
  // The counter 0x0203 shares its low 16 bits with 0x00010203 and differs in one byte of the
  // cipher's input block. A cipher that dropped the high half would give the same bytes for both
  // and fail here.
  std::vector<std::uint8_t> low16 = plain;
  ASSERT_FALSE(CipherFRMPayload(low16, key, Direction::kDownlink, addr, 0x0203));
  EXPECT_NE(low16,
            HexBytes("B480B453F16AE2FD1DA16D0092CFA985 1A383F02B45CDF128F584DD881BCD85E FE"));
  // Nothing to cipher is a success, not an error.
  std::vector<std::uint8_t> empty;
  EXPECT_FALSE(CipherFRMPayload(empty, key, Direction::kUplink, addr, 1));
  // The block index is one byte and starts at 1, so 255 blocks, or 4080 bytes, are the most that
  // one payload can hold.
  std::vector<std::uint8_t> longest(std::size_t{255} * 16);
  EXPECT_FALSE(CipherFRMPayload(longest, key, Direction::kUplink, addr, 1));
  // Zeros cipher to the keystream itself: its last block is A_255 enciphered.
  Block last{};
  // The arguments repeat those of the call above: direction 0 is the uplink, 1 is the counter and
  // 255 the index of the last block.
  internal::WriteFrameBlock(last, 0x01, 0, addr, 1, 255);
  ASSERT_FALSE(AESEncryptBlocks(key, last, last));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), longest.end() - 16));
  // Byte 4081 would need a block 256, which the one-byte index can't express.
  std::vector<std::uint8_t> too_long(255 * 16 + 1, 7);
  EXPECT_EQ(CipherFRMPayload(too_long, key, Direction::kUplink, addr, 1),
            ErrorCode::kFRMPayloadTooLong);
  // The length is refused before a byte is changed, so the caller still has its clear text.
  EXPECT_EQ(too_long, std::vector<std::uint8_t>(255 * 16 + 1, 7));
}

TEST_F(CipherTest, PortZeroIsCipheredAsBytesLikeAnyPort) {
  const auto key = KeyFromHex(testkit::kDataUplinkAppSKey);
  PHYPayload port0 = testkit::DataUplink();
  std::get<MACPayload>(port0.Payload).FPort = 0;
  ASSERT_FALSE(CipherFRMPayload(port0, key));
  PHYPayload port1 = testkit::DataUplink();
  ASSERT_FALSE(CipherFRMPayload(port1, key));
  // The frames can differ only in FPort, so equal bytes show that the port takes no part in the
  // keystream.
  EXPECT_EQ(std::get<MACPayload>(port0.Payload).FRMPayload,
            std::get<MACPayload>(port1.Payload).FRMPayload);
}

TEST_F(CipherTest, PublishedJoinAcceptDeciphersAndEnciphersBack) {
  const auto key = KeyFromHex(testkit::kAppKey);
  PHYPayload p = testkit::JoinAcceptEnciphered();
  ASSERT_FALSE(DecipherJoinAccept(p, key));
  EXPECT_EQ(p, testkit::JoinAcceptClear());
  // The MIC is enciphered together with the payload, so it can be validated only after
  // deciphering.
  EXPECT_TRUE(*ValidateMIC(p, key));
  ASSERT_FALSE(EncipherJoinAccept(p, key));
  EXPECT_EQ(p, testkit::JoinAcceptEnciphered());
  EXPECT_EQ(*p.Marshal(), HexBytes(testkit::kJoinAccept));
  // Without a CF list: 16 bytes with the MIC, one block.
  PHYPayload short_one = testkit::JoinAcceptClear();
  std::get<JoinAcceptPayload>(short_one.Payload).CFList.reset();
  // The MIC covers the CF list, so it is computed anew once the list is gone.
  ASSERT_FALSE(SetMIC(short_one, key));
  PHYPayload round = short_one;
  ASSERT_FALSE(EncipherJoinAccept(round, key));
  // The enciphered block is 16 bytes: 12 stay in the raw payload and the other 4 are the frame's
  // MIC.
  EXPECT_EQ(std::get<RawPayload>(round.Payload).Bytes.size(), JoinAcceptPayload::kSize);
  ASSERT_FALSE(DecipherJoinAccept(round, key));
  EXPECT_EQ(round, short_one);
}

TEST_F(CipherTest, OperationsOnTheWrongKindOfFrameFailAndChangeNothing) {
  const auto key = KeyFromHex(testkit::kAppKey);
  PHYPayload none = testkit::DataUplink();
  none.Payload = std::monostate();
  PHYPayload odd_length = testkit::JoinAcceptEnciphered();
  // Leaves 27 of 28 bytes, which with the 4 of the MIC make 31 and no whole number of blocks.
  std::get<RawPayload>(odd_length.Payload).Bytes.pop_back();
  PHYPayload proprietary = testkit::JoinAcceptEnciphered();
  // The payload is still raw bytes, so only the message type can get this frame refused.
  proprietary.MHDR.MType = MType::kProprietary;
  struct Row {
    const char* name;
    // The pointer's type also picks the overload of CipherFRMPayload that takes a frame, not the
    // one that takes bytes.
    Error (*operation)(PHYPayload&, const core::AES128Key&);
    PHYPayload frame;
    ErrorCode err;
  };
  const Row rows[] = {
      {"cipher a join request",
       CipherFRMPayload,
       testkit::JoinRequest(),
       ErrorCode::kCipherNeedsMACPayload},
      {"cipher no payload", CipherFRMPayload, none, ErrorCode::kNoPayload},
      {"decipher a clear join accept",
       DecipherJoinAccept,
       testkit::JoinAcceptClear(),
       ErrorCode::kJoinAcceptNotEnciphered},
      {"decipher a proprietary frame",
       DecipherJoinAccept,
       proprietary,
       ErrorCode::kJoinAcceptNotEnciphered},
      {"decipher 27 bytes", DecipherJoinAccept, odd_length, ErrorCode::kEncipheredJoinAcceptLength},
      {"encipher an enciphered join accept",
       EncipherJoinAccept,
       testkit::JoinAcceptEnciphered(),
       ErrorCode::kJoinAcceptNotClear},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The operation works on a copy, which leaves the row's frame to compare with.
    PHYPayload p = row.frame;
    EXPECT_EQ(row.operation(p, key), row.err);
    EXPECT_EQ(p, row.frame);
  }
}

}  // namespace
}  // namespace trevalon::phy
