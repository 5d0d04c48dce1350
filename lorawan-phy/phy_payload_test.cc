/*
 * Checks the frame codec from both sides: frames given as hex text must decode to a known record,
 * and that record must encode back to the same bytes. One table of hex and record pairs feeds the
 * round trip and the test that decodes into a record already in use. Further tables feed broken
 * bytes to decoding and ill-fitting values to encoding, and name the error code expected of each.
 * The last test cuts the published frames short at each length and takes those that still decode
 * on through deciphering and the MIC check.
 */
#include "lorawan-phy/phy_payload.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/test_bytes.h"
#include "lorawan-phy/cipher.h"
#include "lorawan-phy/errors.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/test_frames.h"

namespace trevalon::phy {
namespace {

using core::testkit::HexBytes;
using testkit::FromHex;
using testkit::KeyFromHex;

// Identifiers are written most significant byte first here but travel least significant first, so
// this address stands in the frames below as 432E0126.
const core::DevAddr kAddr = FromHex<core::DevAddr>("26012E43");

struct FrameRow {
  std::string name;
  std::string hex;
  PHYPayload frame;
};

// DecodingIntoAHeldRecordReplacesIt picks rows 0, 1, 3 and 4 by index, so a new row belongs at the
// end; one put in earlier would silently change what that test covers.
std::vector<FrameRow> FrameRows() {
  // In the confirmed uplink, FCtrl F6 is four set flags plus a low nibble of 6, the byte length of
  // FOpts: 02, 0307 and 06FF20 take 1 + 2 + 3. FCnt 3412 is little-endian for 0x1234, and 2A is
  // port 42. In the confirmed downlink, the first byte A1 is type 5 in the top three bits and
  // Major 1 in the low two.
  return {
      {"published data uplink", std::string(testkit::kDataUplink), testkit::DataUplink()},
      {"published join request", std::string(testkit::kJoinRequest), testkit::JoinRequest()},
      {"published join accept, enciphered",
       std::string(testkit::kJoinAccept),
       testkit::JoinAcceptEnciphered()},
      {"confirmed uplink: every flag, uplink FOpts, a port without FRMPayload",
       "80 432E0126 F6 3412 02 0307 06FF20 2A 00000000",
       PHYPayload{
           .MHDR = {.MType = MType::kConfirmedDataUp},
           .Payload =
               MACPayload{
                   .FHDR =
                       {.DevAddr = kAddr,
                        .FCtrl = {.ADR = true, .ADRACKReq = true, .ACK = true, .FPending = true},
                        .FCnt = 0x1234,
                        .FOpts = {{.CID = cid::kLinkCheck},
                                  {.CID = cid::kLinkADR, .Payload = {0x07}},
                                  {.CID = cid::kDevStatus, .Payload = {0xFF, 0x20}}}},
                   .FPort = 42,
               },
           .MIC = {}}},
      {"unconfirmed downlink: downlink FOpts, no port",
       "60 432E0126 A6 0100 0351FF0001 06 01020304",
       PHYPayload{.MHDR = {.MType = MType::kUnconfirmedDataDown},
                  .Payload =
                      MACPayload{
                          .FHDR = {.DevAddr = kAddr,
                                   .FCtrl = {.ADR = true, .ACK = true},
                                   .FCnt = 1,
                                   .FOpts = {{.CID = cid::kLinkADR, .Payload = {0x51, 0xFF, 0, 1}},
                                             {.CID = cid::kDevStatus}}},
                      },
                  .MIC = {1, 2, 3, 4}}},
      {"confirmed downlink on port 0, a command of unknown size last in FOpts",
       "A1 432E0126 12 FFFF 80AB 00 0302 00000000",
       PHYPayload{.MHDR = {.MType = MType::kConfirmedDataDown, .Major = Major(1)},
                  .Payload =
                      MACPayload{
                          .FHDR = {.DevAddr = kAddr,
                                   .FCtrl = {.FPending = true},
                                   .FCnt = 0xFFFF,
                                   .FOpts = {{.CID = 0x80, .Payload = {0xAB}}}},
                          .FPort = 0,
                          .FRMPayload = {0x03, 0x02},
                      },
                  .MIC = {}}},
      {"proprietary",
       "E0 C0FFEE 0A0B0C0D",
       PHYPayload{.MHDR = {.MType = MType::kProprietary},
                  .Payload = RawPayload{.Bytes = {0xC0, 0xFF, 0xEE}},
                  .MIC = {0x0A, 0x0B, 0x0C, 0x0D}}},
  };
}

TEST(PHYPayload, FramesDecodeAndEncodeBothWays) {
  for (const FrameRow& row : FrameRows()) {
    SCOPED_TRACE(row.name);
    PHYPayload decoded;
    ASSERT_FALSE(decoded.Unmarshal(HexBytes(row.hex)));
    EXPECT_EQ(decoded, row.frame);
    // The expected record is encoded, not the one just decoded, so a mistake shared by both
    // directions cannot cancel itself out.
    auto encoded = row.frame.Marshal();
    ASSERT_TRUE(encoded.ok()) << encoded.error().Text();
    EXPECT_EQ(*encoded, HexBytes(row.hex));
  }
}

TEST(PHYPayload, DecodingIntoAHeldRecordReplacesIt) {
  // From a frame with FOpts and a port to one without: nothing of the first is left.
  const auto rows = FrameRows();
  PHYPayload p;
  // Row 3 holds three FOpts commands and port 42, row 4 two commands and no port. Both are data
  // frames, so the held payload is reused and its third command and its port must go.
  ASSERT_FALSE(p.Unmarshal(HexBytes(rows[3].hex)));
  ASSERT_FALSE(p.Unmarshal(HexBytes(rows[4].hex)));
  EXPECT_EQ(p, rows[4].frame);
  // A join request is another kind of payload, so here the variant has to switch from the data
  // payload to a new alternative.
  ASSERT_FALSE(p.Unmarshal(HexBytes(rows[1].hex)));
  EXPECT_EQ(p, rows[1].frame);
  // From a data frame with FOpts to one without, whose payload record is the one held.
  ASSERT_FALSE(p.Unmarshal(HexBytes(rows[3].hex)));
  // Row 0 has FOptsLen 0, so the three held commands must be cleared even though there is no
  // command to read, while the port goes from 42 to 1.
  ASSERT_FALSE(p.Unmarshal(HexBytes(rows[0].hex)));
  EXPECT_EQ(p, rows[0].frame);
}

TEST(PHYPayload, DecodingRefusesMalformedFrames) {
  struct Row {
    const char* name;
    const char* hex;
    ErrorCode err;
  };
  // The sizes are chosen at the edge. The cut header leaves 6 bytes between the first byte and the
  // MIC, where address, FCtrl and FCnt need 7. FCtrl 03 promises three option bytes and two are
  // left. FCtrl 01 ends FOpts after 06, whose uplink form carries two more bytes. Command 02 is
  // bare in an uplink but has two bytes in a downlink, so 0201 is one short. A join request
  // payload is 8 + 8 + 2 = 18 bytes; these have 17 and 19.
  const Row rows[] = {
      {"empty", "", ErrorCode::kPHYPayloadTooShort},
      {"four bytes", "40 000000", ErrorCode::kPHYPayloadTooShort},
      {"frame header cut short", "40 F17DBE49 00 02 2B11FF0D", ErrorCode::kFHDRTooShort},
      {"FOptsLen beyond the frame", "40 F17DBE49 03 0200 0206 2B11FF0D", ErrorCode::kFOptsTooShort},
      {"a command cut short by FOptsLen",
       "40 F17DBE49 01 0200 06 FF 2B11FF0D",
       ErrorCode::kMACCommandTooShort},
      {"downlink sizes for a downlink",
       "60 F17DBE49 02 0200 0201 2B11FF0D",
       ErrorCode::kMACCommandTooShort},
      {"join request one byte short",
       "00 DC0000D07ED5B370 1E6FEDF57CEEAF00 85 587FE913",
       ErrorCode::kJoinRequestLength},
      {"join request one byte long",
       "00 DC0000D07ED5B370 1E6FEDF57CEEAF00 85CC00 587FE913",
       ErrorCode::kJoinRequestLength},
  };
  // The rows below compare error codes; this pins the wording, whose 5 must agree with kMinSize.
  EXPECT_EQ(Err(ErrorCode::kPHYPayloadTooShort).Text(),
            "lorawan: at least 5 bytes needed to decode PHYPayload");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A failure leaves the record as it was.
    PHYPayload p = testkit::DataUplink();
    EXPECT_EQ(p.Unmarshal(HexBytes(row.hex)), row.err);
    // Several rows differ from the held frame in their first byte, such as 60 or 00 against 40, so
    // a header stored before the rest was checked would show up here.
    EXPECT_EQ(p, testkit::DataUplink());
  }
}

TEST(PHYPayload, EncodingRefusesValuesThatDoNotFitTheirField) {
  // Gives each row a valid uplink with one change. The second argument refers into p.Payload, so a
  // change that assigns a new payload must not touch it afterwards.
  auto data = [](auto change) {
    PHYPayload p = testkit::DataUplink();
    change(p, std::get<MACPayload>(p.Payload));
    return p;
  };
  // The clear join accept starts with a five-entry CF list, which is why the changes below may
  // dereference CFList without a test.
  auto accept = [](auto change) {
    PHYPayload p = testkit::JoinAcceptClear();
    change(std::get<JoinAcceptPayload>(p.Payload));
    return p;
  };
  // LinkADRAns has one byte of payload.
  const std::vector<MACCommand> wrong_size = {{.CID = cid::kLinkADR, .Payload = {1, 2, 3, 4}}};
  struct Row {
    const char* name;
    PHYPayload frame;
    ErrorCode err;
  };
  // Range rows use the first value that no longer fits: 8 for the three-bit MType and Rx1DROffset,
  // 4 for the two-bit Major, 16 for the four-bit Rx2DR. A frequency is stored in 24 bits as steps
  // of 100 Hz, so 1677721600 / 100 = 16777216 is one too many, and 867500050 leaves a remainder of
  // 50.
  const Row rows[] = {
      {"MType 8",
       data([](PHYPayload& p, MACPayload&) { p.MHDR.MType = MType(8); }),
       ErrorCode::kMTypeRange},
      {"Major 4",
       data([](PHYPayload& p, MACPayload&) { p.MHDR.Major = Major(4); }),
       ErrorCode::kMajorRange},
      {"no payload",
       data([](PHYPayload& p, MACPayload&) { p.Payload = std::monostate(); }),
       ErrorCode::kNoPayload},
      {"a data payload in a join request",
       data([](PHYPayload& p, MACPayload&) { p.MHDR.MType = MType::kJoinRequest; }),
       ErrorCode::kPayloadKind},
      {"a join request in a data frame",
       data([](PHYPayload& p, MACPayload&) { p.Payload = JoinRequestPayload(); }),
       ErrorCode::kPayloadKind},
      {"FOpts of 16 bytes",
       data([&](PHYPayload& p, MACPayload& m) {
         // Four-byte LinkADR payloads are the downlink size, so the type is changed to leave the
         // total length as the one fault: 3 × 5 + 1 = 16 bytes, where the four-bit FOptsLen can
         // state at most 15.
         p.MHDR.MType = MType::kUnconfirmedDataDown;
         m.FHDR.FOpts = {{.CID = cid::kLinkADR, .Payload = {1, 2, 3, 4}},
                         {.CID = cid::kLinkADR, .Payload = {1, 2, 3, 4}},
                         {.CID = cid::kLinkADR, .Payload = {1, 2, 3, 4}},
                         {.CID = cid::kDevStatus}};
       }),
       ErrorCode::kFOptsTooLong},
      {"FRMPayload without port",
       data([](PHYPayload&, MACPayload& m) { m.FPort.reset(); }),
       ErrorCode::kFRMPayloadWithoutFPort},
      {"a command of the wrong size in FOpts",
       data([&](PHYPayload&, MACPayload& m) { m.FHDR.FOpts = wrong_size; }),
       ErrorCode::kMACCommandSize},
      {"Rx1DROffset 8",
       accept([](JoinAcceptPayload& j) { j.DLSettings.Rx1DROffset = 8; }),
       ErrorCode::kRx1DROffsetRange},
      {"Rx2DR 16",
       accept([](JoinAcceptPayload& j) { j.DLSettings.Rx2DR = 16; }),
       ErrorCode::kRx2DRRange},
      {"CF list of 4",
       accept([](JoinAcceptPayload& j) { j.CFList->pop_back(); }),
       ErrorCode::kCFListLength},
      {"CF list of 6",
       accept([](JoinAcceptPayload& j) { j.CFList->push_back(868100000); }),
       ErrorCode::kCFListLength},
      {"empty CF list",
       accept([](JoinAcceptPayload& j) { j.CFList->clear(); }),
       ErrorCode::kCFListLength},
      {"frequency not a multiple of 100 Hz",
       accept([](JoinAcceptPayload& j) { j.CFList->at(2) = 867500050; }),
       ErrorCode::kCFListFrequency},
      {"frequency of 2^24 steps",
       accept([](JoinAcceptPayload& j) { j.CFList->at(4) = 1677721600; }),
       ErrorCode::kCFListFrequency},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto encoded = row.frame.Marshal();
    EXPECT_EQ(encoded.error(), row.err) << encoded.error().Text();
  }
}

TEST(JoinAcceptPayload, ClearPayloadsEncodeAndDecodeBothWays) {
  struct Row {
    const char* name;
    const char* hex;
    JoinAcceptPayload payload;
  };
  // These bytes are the deciphered payload alone, without MAC header or MIC: 12 bytes, or 28 with
  // a CF list. Channel 184F84 is little-endian 0x844F18 = 8671000 steps of 100 Hz, or 867100000
  // Hz; FFFFFF gives the highest value, 1677721500. Settings byte 7F splits into offset 7 and data
  // rate 15.
  const Row rows[] = {
      {"published, with CF list",
       "3A06E5 130000 432E0126 03 01 184F84 E85684 B85E84 886684 586E84 00",
       std::get<JoinAcceptPayload>(testkit::JoinAcceptClear().Payload)},
      {"no CF list, widest settings, RFU bits of the delay kept",
       "010203 040506 0708090A 7F F1",
       JoinAcceptPayload{.AppNonce = FromHex<core::AppNonce>("030201"),
                         .NetID = FromHex<core::NetID>("060504"),
                         .DevAddr = FromHex<core::DevAddr>("0A090807"),
                         .DLSettings = {.Rx1DROffset = 7, .Rx2DR = 15},
                         .RxDelay = 0xF1}},
      {"CF list of disabled and highest channels",
       "000000 000000 00000000 00 00 000000 FFFFFF 000000 FFFFFF 000000 00",
       JoinAcceptPayload{.CFList = std::vector<std::uint32_t>{0, 1677721500, 0, 1677721500, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JoinAcceptPayload decoded;
    ASSERT_FALSE(decoded.Unmarshal(HexBytes(row.hex)));
    EXPECT_EQ(decoded, row.payload);
    auto encoded = row.payload.Marshal();
    ASSERT_TRUE(encoded.ok()) << encoded.error().Text();
    EXPECT_EQ(*encoded, HexBytes(row.hex));
  }
  JoinAcceptPayload kept = rows[0].payload;
  // Thirteen bytes lie between the two valid lengths, and the refusal must leave the held CF list
  // in place.
  EXPECT_EQ(kept.Unmarshal(HexBytes("3A06E5 130000 432E0126 03 01 00")),
            ErrorCode::kJoinAcceptLength);
  EXPECT_EQ(kept, rows[0].payload);
}

// Every proper prefix of a published frame fails: decoding refuses it, or what decodes (the frame
// layouts let a shorter frame stand) fails deciphering or its MIC.
TEST(PHYPayload, EveryProperPrefixOfAPublishedFrameFails) {
  // The key is the one the MIC was made with: the network session key for the data frame, the
  // AppKey for both join frames.
  struct Row {
    const char* name;
    std::string_view hex;
    std::string_view mic_key;
    bool enciphered_join_accept;
  };
  const Row rows[] = {
      {"data uplink", testkit::kDataUplink, testkit::kDataUplinkNwkSKey, false},
      {"join request", testkit::kJoinRequest, testkit::kAppKey, false},
      {"join accept", testkit::kJoinAccept, testkit::kAppKey, true},
  };
  Init();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto bytes = HexBytes(row.hex);
    const auto key = KeyFromHex(row.mic_key);
    // The full length is left out, since the whole frame is valid and its MIC would match.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(n);
      // A copy of exactly the prefix, so that the sanitizers see any read beyond it.
      const std::vector<std::uint8_t> prefix(bytes.begin(),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(n));
      PHYPayload p;
      const Error err = p.Unmarshal(prefix);
      if (n < PHYPayload::kMinSize) {
        EXPECT_EQ(err, ErrorCode::kPHYPayloadTooShort);
      }
      // Prefixes of the 17-byte uplink decode from 12 bytes up, when header, FHDR and four bytes
      // taken as the MIC are present. The join request has a fixed length, so its prefixes stop
      // here. The join accept is read as raw bytes and gets past this point from 5 bytes up.
      if (err) continue;
      // Deciphering works on p itself, so the MIC check below sees the clear payload and MIC. A
      // 17-byte prefix still holds one whole 16-byte cipher block, so its length alone does not
      // rule it out.
      if (row.enciphered_join_accept && DecipherJoinAccept(p, key)) continue;
      auto valid = ValidateMIC(p, key);
      // An error from the MIC check counts as a refusal too; the test fails just when a shortened
      // frame is reported as valid.
      EXPECT_FALSE(valid.ok() && *valid);
    }
  }
}

}  // namespace
}  // namespace trevalon::phy
