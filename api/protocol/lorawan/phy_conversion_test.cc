/*
 * Checks the conversion between the API's LoRaWAN Message and the codec's PHYPayload record in
 * both directions, together with the MIC, ciphering and data rate operations built on it.
 * Published frames go from hex through the codec into a message and back to the same bytes, while
 * hand-built messages show what happens to values the record cannot hold. For the edge frames the
 * expected result is computed by the codec on the converted record, so a message operation and the
 * codec must agree on both results and errors. Throughout, an Error that tests false means
 * success.
 */
#include "api/protocol/lorawan/phy_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/protocol/lorawan/init.h"
#include "core/test_bytes.h"
#include "lorawan-phy/cipher.h"
#include "lorawan-phy/errors.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/test_frames.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using core::testkit::HexBytes;
using phy::testkit::FromHex;

// Init runs before each test, so one run of the program calls it many times and it has to tolerate
// being repeated.
class PHYConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

const core::DevAddr kAddr({0x26, 0x01, 0x2E, 0x43});

// Decodes hex with the codec and converts the record. Refused input is reported with ADD_FAILURE
// because gtest's ASSERT macros cannot be used in a function that returns a value; the conversion
// then goes on with whatever the record holds, so callers still check the payload pointer for
// null.
Message FromBytes(std::string_view hex) {
  phy::PHYPayload p;
  if (p.Unmarshal(HexBytes(hex))) ADD_FAILURE() << "the codec refuses " << hex;
  return MessageFromPHYPayload(p);
}

// The key type is the caller's choice, so one hex constant can serve in several roles: the join
// tests pass the AppKey as a NwkSKey, and others pass the AppSKey as a NwkSKey to get a key that
// must fail.
template <class K>
K Key(std::string_view hex) {
  return FromHex<K>(hex);
}

// Builds a frame around a MAC payload without checking that the type suits it, with Major left at
// its default and a MIC of four zero bytes. Tests that need a valid MIC call SetMIC afterwards.
Message DataFrame(MType m_type, MACPayload p) {
  return Message{
      .MHDR = {.MType = m_type},
      .MIC = {0, 0, 0, 0},
      .Payload = Message_MACPayload{.MACPayload = wire::Owned<MACPayload>(std::move(p))}};
}

// Returns a reference into the record, so the record must outlive its use; a temporary one lasts
// only to the end of the full expression. For a record of another kind it gives an empty payload,
// which is static so that the reference stays valid.
const phy::MACPayload& DataOf(const phy::PHYPayload& p) {
  static const phy::MACPayload kNone;
  const auto* d = std::get_if<phy::MACPayload>(&p.Payload);
  return d == nullptr ? kNone : *d;
}

TEST_F(PHYConversionTest, PublishedDataUplink) {
  Message m = FromBytes(phy::testkit::kDataUplink);
  // p points into m, so the deciphering further down, which works in place, shows through it
  // without fetching the payload again.
  const MACPayload* p = GetMACPayload(&m);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m.MHDR.MType, MType::UNCONFIRMED_UP);
  // The text form puts the most significant byte first, while the frame carries the address least
  // significant byte first.
  EXPECT_EQ(p->FHDR.DevAddr.String(), "49BE7DF1");
  EXPECT_EQ(p->FHDR.FCnt, 2U);
  EXPECT_EQ(p->FPort, 1);
  EXPECT_EQ(m.MIC, HexBytes("2B11FF0D"));
  EXPECT_FALSE(m.Validate());
  EXPECT_EQ(PHYPayloadBytes(m), HexBytes(phy::testkit::kDataUplink));

  // The MIC covers the enciphered payload, so these checks come before DecryptFRMPayload; on the
  // clear text the same MIC would no longer match.
  EXPECT_FALSE(m.ValidateMIC(Key<core::NwkSKey>(phy::testkit::kDataUplinkNwkSKey)));
  Message unsigned_copy = m;
  // An emptied MIC proves that SetMIC computes all four bytes instead of leaving the received ones
  // in place.
  unsigned_copy.MIC.clear();
  ASSERT_FALSE(unsigned_copy.SetMIC(Key<core::NwkSKey>(phy::testkit::kDataUplinkNwkSKey)));
  EXPECT_EQ(unsigned_copy.MIC, m.MIC);
  EXPECT_EQ(m.ValidateMIC(Key<core::NwkSKey>(phy::testkit::kDataUplinkAppSKey)).Text(),
            "Uplink not valid: Invalid MIC");
  ASSERT_FALSE(m.DecryptFRMPayload(Key<core::AppSKey>(phy::testkit::kDataUplinkAppSKey)));
  EXPECT_EQ(std::string(p->FRMPayload.begin(), p->FRMPayload.end()), "test");
  // The cipher combines the payload with a keystream by XOR, so enciphering the clear text under
  // the same key, address and counter brings back the published bytes exactly.
  ASSERT_FALSE(m.EncryptFRMPayload(Key<core::AppSKey>(phy::testkit::kDataUplinkAppSKey)));
  EXPECT_EQ(PHYPayloadBytes(m), HexBytes(phy::testkit::kDataUplink));
}

TEST_F(PHYConversionTest, PublishedJoinRequest) {
  Message m = FromBytes(phy::testkit::kJoinRequest);
  const JoinRequestPayload* p = GetJoinRequestPayload(&m);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->AppEUI.String(), "70B3D57ED00000DC");
  EXPECT_EQ(p->DevEUI.String(), "00AFEE7CF5ED6F1E");
  EXPECT_EQ(p->DevNonce.String(), "CC85");
  EXPECT_EQ(m.MIC, HexBytes("587FE913"));
  EXPECT_EQ(PHYPayloadBytes(m), HexBytes(phy::testkit::kJoinRequest));
  // The join MICs run under the AppKey, which the MIC operations take as their key.
  EXPECT_FALSE(m.ValidateMIC(Key<core::NwkSKey>(phy::testkit::kAppKey)));
  Message unsigned_copy = m;
  unsigned_copy.MIC = {0, 0, 0, 0};
  ASSERT_FALSE(unsigned_copy.SetMIC(Key<core::NwkSKey>(phy::testkit::kAppKey)));
  EXPECT_EQ(unsigned_copy.MIC, m.MIC);
}

TEST_F(PHYConversionTest, PublishedJoinAccept) {
  Message m = FromBytes(phy::testkit::kJoinAccept);
  const JoinAcceptPayload* enciphered = GetJoinAcceptPayload(&m);
  ASSERT_NE(enciphered, nullptr);
  // The ciphertext is expected to be kept whole, since without the AppKey nothing in it can be
  // split into fields.
  EXPECT_EQ(enciphered->Encrypted,
            std::get<phy::RawPayload>(phy::testkit::JoinAcceptEnciphered().Payload).Bytes);
  // Only Encrypted: the clear fields are not ciphertext read as if it were clear.
  EXPECT_EQ(JoinAcceptPayload{.Encrypted = enciphered->Encrypted}.VerboseEqual(*enciphered).Text(),
            "");
  EXPECT_FALSE(m.Validate());
  EXPECT_EQ(PHYPayloadBytes(m), HexBytes(phy::testkit::kJoinAccept));
  // A join accept's MIC is computed over its clear fields. While the payload is still ciphertext
  // the check reports that it cannot be done, which is a different error from a MIC that does not
  // match.
  EXPECT_EQ(m.ValidateMIC(Key<core::NwkSKey>(phy::testkit::kAppKey)),
            phy::ErrorCode::kMICOfRawPayload);

  // Deciphering is done here on the codec's record, and the result is converted into a second
  // message, so the enciphered and the clear form can each be examined.
  phy::PHYPayload p = PHYPayload(m);
  ASSERT_FALSE(phy::DecipherJoinAccept(p, phy::testkit::KeyFromHex(phy::testkit::kAppKey)));
  Message clear = MessageFromPHYPayload(p);
  const JoinAcceptPayload* c = GetJoinAcceptPayload(&clear);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Encrypted.empty());
  EXPECT_EQ(c->AppNonce.String(), "E5063A");
  EXPECT_EQ(c->NetID.String(), "000013");
  EXPECT_EQ(c->DevAddr.String(), "26012E43");
  EXPECT_EQ(c->DLSettings.Rx1DROffset, 0U);
  EXPECT_EQ(c->DLSettings.Rx2DR, 3U);
  EXPECT_EQ(c->RxDelay, 1U);
  ASSERT_NE(GetCFList(c), nullptr);
  EXPECT_EQ(c->CFList->Freq,
            (std::vector<std::uint32_t>{867100000, 867300000, 867500000, 867700000, 867900000}));
  // The MIC differs from the received one because a join accept is enciphered together with its
  // MIC; only this clear value can be validated.
  EXPECT_EQ(clear.MIC, HexBytes("55121DE0"));
  EXPECT_FALSE(clear.ValidateMIC(Key<core::NwkSKey>(phy::testkit::kAppKey)));
  EXPECT_TRUE(PHYPayload(clear) == phy::testkit::JoinAcceptClear());
}

TEST_F(PHYConversionTest, MessageToRecord) {
  // A message with the port and payload expected in its record. An empty port means that the frame
  // carries no port byte at all.
  struct Row {
    const char* name;
    Message m;
    std::optional<std::uint8_t> port;
    std::vector<std::uint8_t> frm_payload;
  };
  // The message's port is a plain integer, so absence has to be derived: it is absent only when
  // the port is 0 and the payload is empty. A negative port becomes 0 rather than its low byte (-1
  // would give 255), while a port above 255 keeps its low byte: 256 gives 0 and 300 gives 300 -
  // 256 = 44. Port 256 without payload is still present as 0, because absence is decided on the
  // original value.
  const Row rows[] = {
      {"port 0 with payload", DataFrame(MType::UNCONFIRMED_UP, {.FRMPayload = {1}}), 0, {1}},
      {"negative port with payload",
       DataFrame(MType::UNCONFIRMED_UP, {.FPort = -1, .FRMPayload = {1}}),
       0,
       {1}},
      {"port without payload", DataFrame(MType::UNCONFIRMED_UP, {.FPort = 5}), 5, {}},
      {"no port, no payload", DataFrame(MType::UNCONFIRMED_UP, {}), std::nullopt, {}},
      {"port 256", DataFrame(MType::UNCONFIRMED_UP, {.FPort = 256}), 0, {}},
      {"port 300", DataFrame(MType::UNCONFIRMED_UP, {.FPort = 300}), 44, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const phy::PHYPayload p = PHYPayload(row.m);
    EXPECT_EQ(DataOf(p).FPort, row.port);
    EXPECT_EQ(DataOf(p).FRMPayload, row.frm_payload);
  }

  // A command identifier also keeps only its low byte: 259 is 256 + 3, so the record holds command
  // 3.
  Message m = DataFrame(MType::CONFIRMED_DOWN, {.FHDR = {.FOpts = {{.CID = 259, .Payload = {7}}}}});
  // The record's MIC has exactly four bytes: a shorter one is filled up with zeros and a longer
  // one is cut after the fourth byte.
  m.MIC = {1, 2};
  EXPECT_EQ(PHYPayload(m).MIC, (phy::MIC{1, 2, 0, 0}));
  m.MIC = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(PHYPayload(m).MIC, (phy::MIC{1, 2, 3, 4}));
  EXPECT_EQ(DataOf(PHYPayload(m)).FHDR.FOpts.at(0).CID, 3);

  // Both the ciphertext and clear fields are set here. Encrypted wins: the record is the raw bytes
  // 1, 2, and DevAddr and RxDelay do not take part.
  const Message accept{.MHDR = {.MType = MType::JOIN_ACCEPT},
                       .Payload = Message_JoinAcceptPayload{
                           .JoinAcceptPayload = wire::Owned<JoinAcceptPayload>(JoinAcceptPayload{
                               .Encrypted = {1, 2}, .DevAddr = kAddr, .RxDelay = 1})}};
  EXPECT_TRUE(PHYPayload(accept).Payload == phy::Payload(phy::RawPayload{.Bytes = {1, 2}}));
  // PHYPayloadBytes has no error to return, so a message that cannot be encoded shows as an empty
  // result.
  EXPECT_TRUE(PHYPayloadBytes(Message{}).empty());
}

// A CF list of other than 5 frequencies reaches the codec, which refuses it instead of sending the
// join accept without its list.
TEST_F(PHYConversionTest, ACFListOfFourIsRefusedByTheCodec) {
  Message m{.MHDR = {.MType = MType::JOIN_ACCEPT},
            .Payload = Message_JoinAcceptPayload{
                .JoinAcceptPayload = wire::Owned<JoinAcceptPayload>(JoinAcceptPayload{
                    .NetID = core::NetID({0, 0, 0x13}),
                    .DevAddr = kAddr,
                    .CFList = wire::Owned<CFList>(
                        CFList{.Freq = {867100000, 867300000, 867500000, 867700000}})})}};
  // The conversion passes the list on with its four entries. The record needs a name of its own
  // because p refers into it.
  const phy::PHYPayload record = PHYPayload(m);
  const auto& p = std::get<phy::JoinAcceptPayload>(record.Payload);
  ASSERT_TRUE(p.CFList.has_value());
  EXPECT_EQ(p.CFList->size(), 4U);
  EXPECT_TRUE(PHYPayloadBytes(m).empty());
  // A copy from before the failing call, to show that SetMIC leaves the message untouched when the
  // codec reports an error.
  const Message before = m;
  EXPECT_EQ(m.SetMIC(Key<core::NwkSKey>(phy::testkit::kAppKey)), phy::ErrorCode::kCFListLength);
  EXPECT_TRUE(m.Equal(before));
}

// One kept message, filled frame after frame, is each time the message that the returning form
// makes: nothing of an earlier frame is left, whatever variant it had.
TEST_F(PHYConversionTest, FillingAKeptMessageGivesTheNewMessage) {
  // Stops at the record, unlike FromBytes, because the same record must feed both the filling and
  // the returning form.
  auto decoded = [](std::string_view hex) {
    phy::PHYPayload p;
    if (p.Unmarshal(HexBytes(hex))) ADD_FAILURE() << "the codec refuses " << hex;
    return p;
  };
  // A confirmed uplink (80) with address 26012E43. The control byte 83 sets ADR and gives 3 bytes
  // of options, and 7011 is the counter 0x1170, low byte first. The options are command 02 without
  // payload and command 03 with payload 07; then come port 2A (42), four payload bytes and the
  // MIC. Decoding does not check the MIC, so other frames here can reuse these four bytes.
  const phy::PHYPayload with_options = decoded("80 432E0126 83 7011 02 0307 2A 01020304 2B11FF0D");
  // The order matters: a frame with options, port and payload is followed by ones with fewer
  // fields, then by the join variants, then by data again. The kRFU record leaves the message
  // without a payload, so the last frame has to build its variant anew.
  const phy::PHYPayload records[] = {
      with_options,
      decoded(phy::testkit::kDataUplink),
      decoded("40 432E0126 00 0100 2B11FF0D"),  // nothing after the header
      decoded(phy::testkit::kJoinRequest),
      decoded(phy::testkit::kJoinAccept),
      with_options,
      phy::PHYPayload{.MHDR = {.MType = phy::MType::kRFU}, .Payload = phy::MACPayload{}},
      decoded(phy::testkit::kDataUplink),
  };
  // Declared outside the loop so that each frame is written over what the one before it left.
  Message kept;
  for (std::size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(i);
    MessageFromPHYPayload(records[i], kept);
    const Message fresh = MessageFromPHYPayload(records[i]);
    EXPECT_TRUE(kept.Equal(fresh)) << kept.VerboseEqual(fresh).Text();
  }
  // The frames reuse what an earlier one left: MAC commands among them.
  const Message m = MessageFromPHYPayload(with_options);
  // Confirms that the first record really yields two MAC commands; otherwise the loop could pass
  // without ever having had options to clear.
  ASSERT_NE(GetMACPayload(&m), nullptr);
  EXPECT_EQ(GetMACPayload(&m)->FHDR.FOpts.size(), 2U);
}

TEST_F(PHYConversionTest, RecordToMessage) {
  // The message type picks the variant, not the payload the record holds: under kRFU nothing is
  // chosen, although a MAC payload is present.
  const phy::PHYPayload rfu{.MHDR = {.MType = phy::MType::kRFU}, .Payload = phy::MACPayload{}};
  EXPECT_EQ(MessageFromPHYPayload(rfu).Payload.index(), 0U);
  // With a known type but a payload of another kind, the variant follows the type and its message
  // is empty, so a getter returns a message and not null.
  const phy::PHYPayload odd_join{.MHDR = {.MType = phy::MType::kJoinRequest},
                                 .Payload = phy::RawPayload{.Bytes = {1}}};
  const Message m = MessageFromPHYPayload(odd_join);
  ASSERT_NE(GetJoinRequestPayload(&m), nullptr);
  EXPECT_TRUE(GetJoinRequestPayload(&m)->Equal(JoinRequestPayload{}));
  // An absent port becomes 0, so the message alone cannot tell it from a port that was sent as 0.
  EXPECT_EQ(MACPayloadFromPayload(phy::MACPayload{.FRMPayload = {1}}).FPort, 0);
  EXPECT_TRUE(MACPayloadFromPayload(phy::JoinRequestPayload{}).Equal(MACPayload{}));
  EXPECT_TRUE(JoinAcceptPayloadFromPayload({}).Equal(JoinAcceptPayload{}));
  // A port-0 payload stays bytes: the codec never reads it as MAC commands.
  const Message port0 = FromBytes("60 432E0126 00 0100 00 0302 01020304");
  ASSERT_NE(GetMACPayload(&port0), nullptr);
  EXPECT_EQ(GetMACPayload(&port0)->FRMPayload, HexBytes("0302"));
}

TEST_F(PHYConversionTest, DataRates) {
  // One variable serves all the calls, so each result also shows that nothing of an earlier rate
  // remains.
  phy::DataRate rate;
  EXPECT_FALSE(GetLoRaWANDataRate(Metadata{.DataRate = "SF7BW125"}, rate));
  EXPECT_TRUE(rate ==
              (phy::DataRate{.Modulation = "LORA", .SpreadingFactor = 7, .Bandwidth = 125}));
  EXPECT_EQ(GetLoRaWANDataRate(Metadata{}, rate).Text(), "vkl/core: Invalid DataRate");
  // A failed parse still changes the output: the modulation is set, and the 7 and 125 of the call
  // before are gone. Callers must look at the error before using the rate.
  EXPECT_TRUE(rate == phy::DataRate{.Modulation = "LORA"});
  EXPECT_FALSE(GetLoRaWANDataRate(Metadata{.Modulation = Modulation::FSK, .BitRate = 50000}, rate));
  EXPECT_TRUE(rate == (phy::DataRate{.Modulation = "FSK", .BitRate = 50000}));
  // A modulation outside the enumeration is not an error; it gives an empty rate.
  EXPECT_FALSE(GetLoRaWANDataRate(Metadata{.Modulation = Modulation(2)}, rate));
  EXPECT_TRUE(rate == phy::DataRate{});

  // The bit rate of 1 is a marker, showing that a LORA rate writes DataRate and leaves BitRate as
  // it was.
  TxConfiguration tx{.BitRate = 1};
  EXPECT_FALSE(SetDataRate(tx, {.Modulation = "LORA", .SpreadingFactor = 9, .Bandwidth = 125}));
  EXPECT_EQ(tx.DataRate, "SF9BW125");
  EXPECT_EQ(tx.BitRate, 1U);
  // The modulation name is compared with its case. An unknown one reports success and leaves
  // DataRate at SF9BW125, so success does not mean that a rate was set.
  EXPECT_FALSE(SetDataRate(tx, {.Modulation = "lora", .SpreadingFactor = 10, .Bandwidth = 125}));
  EXPECT_EQ(tx.DataRate, "SF9BW125");
  EXPECT_FALSE(SetDataRate(tx, {.Modulation = "FSK", .BitRate = 50000}));
  EXPECT_EQ(tx.Modulation, Modulation::FSK);
  EXPECT_EQ(tx.BitRate, 50000U);
  // An FSK rate leaves the old LORA text standing, so a reader has to go by Modulation to know
  // which of the two fields counts.
  EXPECT_EQ(tx.DataRate, "SF9BW125");
}

TEST_F(PHYConversionTest, InitUplinkAndDownlink) {
  // Starts as a join request so that InitUplink has a different variant to replace.
  Message m{.Payload = Message_JoinRequestPayload{}};
  MACPayload& p = m.InitUplink();
  EXPECT_EQ(m.MHDR.MType, MType::UNCONFIRMED_UP);
  EXPECT_EQ(m.MHDR.Major, Major::LORAWAN_R1);
  EXPECT_EQ(m.MIC, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // The returned reference is to the payload inside the message, so filling it in fills the frame.
  EXPECT_EQ(GetMACPayload(&m), &p);
  EXPECT_TRUE(p.Equal(MACPayload{}));
  m.InitDownlink();
  EXPECT_EQ(m.MHDR.MType, MType::UNCONFIRMED_DOWN);

  // The join types (0, 1), the unconfirmed data types (2, 3), type 6 and a value outside the
  // enumeration; the confirmed types are 4 and 5.
  for (int t : {0, 1, 2, 3, 6, -1}) {
    EXPECT_FALSE(Message{.MHDR = {.MType = MType(t)}}.IsConfirmed()) << t;
  }
  EXPECT_TRUE(Message{.MHDR = {.MType = MType::CONFIRMED_UP}}.IsConfirmed());
  EXPECT_TRUE(Message{.MHDR = {.MType = MType::CONFIRMED_DOWN}}.IsConfirmed());
}

TEST_F(PHYConversionTest, MICs) {
  const auto key = Key<core::NwkSKey>(phy::testkit::kDataUplinkNwkSKey);
  // A real key of the same frame in the wrong role, which makes it a well-formed key that must not
  // validate.
  const auto other = Key<core::NwkSKey>(phy::testkit::kDataUplinkAppSKey);
  Message m = DataFrame(MType::CONFIRMED_DOWN, {.FHDR = {.DevAddr = kAddr, .FCnt = 0x10005}});
  ASSERT_FALSE(m.SetMIC(key));
  EXPECT_FALSE(m.ValidateMIC(key));
  // The text says "Uplink" although this frame is a downlink: the wording does not depend on the
  // message type.
  EXPECT_EQ(m.ValidateMIC(other).Text(), "Uplink not valid: Invalid MIC");
  // A MIC of other than 4 bytes never validates, also when it starts with the computed bytes.
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) {
    Message short_mic = m;
    // Resizing to 5 appends a zero to the right four bytes, and to 3 keeps a right beginning, so
    // comparing only the common length would wrongly accept both.
    short_mic.MIC.resize(n);
    EXPECT_EQ(short_mic.ValidateMIC(key).Text(), "Uplink not valid: Invalid MIC") << n;
  }
  Message no_payload{.MHDR = {.MType = MType::UNCONFIRMED_UP}};
  EXPECT_EQ(no_payload.SetMIC(key), phy::ErrorCode::kNoPayload);
  // When no MIC can be computed, ValidateMIC passes that error on and does not call the MIC
  // invalid.
  EXPECT_EQ(no_payload.ValidateMIC(key), phy::ErrorCode::kNoPayload);
}

// Frames whose fields reach the codec differently from how they stand in the message, with
// every error of a data frame's MIC and ciphering. The message's operations give what the codec
// gives for the frame's record.
std::vector<std::pair<const char*, Message>> EdgeFrames() {
  // The header shared by most rows. Rows that build their own leave out fields on purpose or
  // change only a few.
  const FHDR header{.DevAddr = kAddr, .FCnt = 7};
  // Takes the message by value, so a change applies to that row's copy and the base frame stays as
  // it is for the next row.
  auto with = [](Message m, auto change) {
    change(m);
    return m;
  };
  auto frame = [&](MType m_type, MACPayload p) { return DataFrame(m_type, std::move(p)); };
  const Message up = frame(MType::UNCONFIRMED_UP, {.FHDR = header, .FPort = 1, .FRMPayload = {9}});
  // The rows do not say which frames fail; the tests ask the codec. Some sizes sit on limits.
  // Commands of 6, 6, 2 and 1 bytes, identifiers included, fill the 15 bytes that a four-bit
  // length can state. A payload of 246 bytes with 9 bytes of headers makes 255, the most that the
  // one-byte length in the MIC's first block can hold. And 4080 bytes take 255 cipher blocks of
  // 16, so 4081 would need a block number beyond one byte.
  return {
      {"plain uplink", up},
      {"every flag",
       frame(MType::CONFIRMED_UP,
             {.FHDR = {.DevAddr = kAddr,
                       .FCtrl = {.ADR = true, .ADRAckReq = true, .Ack = true, .FPending = true},
                       .FCnt = 7},
              .FPort = 1,
              .FRMPayload = {9}})},
      {"FOpts in an uplink",
       frame(MType::UNCONFIRMED_UP,
             {.FHDR = {.DevAddr = kAddr,
                       .FCnt = 7,
                       .FOpts = {{.CID = 2}, {.CID = 6, .Payload = {1, 2}}}},
              .FPort = 3,
              .FRMPayload = {1, 2, 3}})},
      {"FOpts in a downlink, CID 259",
       frame(MType::CONFIRMED_DOWN,
             {.FHDR = {.DevAddr = kAddr,
                       .FCnt = 7,
                       .FOpts = {{.CID = 259, .Payload = {1, 2, 3, 4}}}}})},
      {"FOpts of 15 bytes",
       frame(MType::UNCONFIRMED_DOWN,
             {.FHDR = {.DevAddr = kAddr,
                       .FOpts = {{.CID = 7, .Payload = {1, 2, 3, 4, 5}},
                                 {.CID = 7, .Payload = {1, 2, 3, 4, 5}},
                                 {.CID = 4, .Payload = {1}},
                                 {.CID = 6}}}})},
      {"unknown command last",
       frame(MType::UNCONFIRMED_UP,
             {.FHDR = {.FOpts = {{.CID = 6, .Payload = {1, 2}},
                                 {.CID = 0x80, .Payload = {1, 2, 3}}}}})},
      {"no port, no payload", frame(MType::UNCONFIRMED_UP, {.FHDR = header})},
      {"port 0 with payload", frame(MType::UNCONFIRMED_UP, {.FHDR = header, .FRMPayload = {1, 2}})},
      {"negative port with payload",
       frame(MType::UNCONFIRMED_UP, {.FHDR = header, .FPort = -5, .FRMPayload = {1, 2}})},
      {"port 256", frame(MType::UNCONFIRMED_UP, {.FHDR = header, .FPort = 256})},
      {"port 300 with payload",
       frame(MType::UNCONFIRMED_UP, {.FHDR = header, .FPort = 300, .FRMPayload = {1}})},
      {"FCnt above 16 bits",
       frame(MType::UNCONFIRMED_DOWN,
             {.FHDR = {.DevAddr = kAddr, .FCnt = 0x12345678},
              .FPort = 2,
              .FRMPayload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}})},
      {"largest FCnt",
       frame(MType::CONFIRMED_UP, {.FHDR = {.DevAddr = kAddr, .FCnt = 0xFFFFFFFF}, .FPort = 9})},
      {"246 bytes of payload, the longest",
       frame(MType::UNCONFIRMED_UP,
             {.FHDR = header, .FPort = 1, .FRMPayload = std::vector<std::uint8_t>(246, 7)})},
      {"247 bytes of payload",
       frame(MType::UNCONFIRMED_UP,
             {.FHDR = header, .FPort = 1, .FRMPayload = std::vector<std::uint8_t>(247, 7)})},
      {"too long to cipher",
       frame(MType::UNCONFIRMED_UP,
             {.FHDR = header, .FPort = 1, .FRMPayload = std::vector<std::uint8_t>(4081, 7)})},
      {"MIC of 2 bytes",
       with(up,
            [](Message& m) {
              // The record pads this to 1, 2, 0, 0, but the message's own MIC stays too short to
              // validate until SetMIC replaces it.
              m.MIC = {1, 2};
            })},
      {"MType 6", with(up, [](Message& m) { m.MHDR.MType = MType(6); })},
      {"MType 8", with(up, [](Message& m) { m.MHDR.MType = MType(8); })},
      {"MType 258, low bits 2", with(up, [](Message& m) { m.MHDR.MType = MType(258); })},
      {"MType 0 with a MAC payload", with(up, [](Message& m) { m.MHDR.MType = MType(0); })},
      {"Major 4", with(up, [](Message& m) { m.MHDR.Major = Major(4); })},
      {"Major 256, low bits 0", with(up, [](Message& m) { m.MHDR.Major = Major(256); })},
      {"command of the wrong size",
       frame(MType::UNCONFIRMED_UP, {.FHDR = {.FOpts = {{.CID = 3, .Payload = {1, 2}}}}})},
      {"unknown command before the last",
       frame(MType::UNCONFIRMED_UP, {.FHDR = {.FOpts = {{.CID = 0x80}, {.CID = 2}}}})},
      {"FOpts of 16 bytes",
       frame(MType::UNCONFIRMED_DOWN,
             {.FHDR = {.FOpts = {{.CID = 7, .Payload = {1, 2, 3, 4, 5}},
                                 {.CID = 7, .Payload = {1, 2, 3, 4, 5}},
                                 {.CID = 4, .Payload = {1}},
                                 {.CID = 2, .Payload = {1, 2}}}}})},
      {"variant without its message",
       Message{.MHDR = {.MType = MType::UNCONFIRMED_UP},
               .MIC = {0, 0, 0, 0},
               .Payload = Message_MACPayload{}}},
  };
}

TEST_F(PHYConversionTest, DataFrameMICsAreTheCodecsOfTheRecord) {
  const auto key = Key<core::NwkSKey>(phy::testkit::kDataUplinkNwkSKey);
  for (const auto& [name, m] : EdgeFrames()) {
    SCOPED_TRACE(name);
    // The codec's answer for the converted record is the yardstick, for the MIC as well as for the
    // error.
    const auto expected = phy::ComputeMIC(PHYPayload(m), core::AES128Key(key));
    Message signed_copy = m;
    const Error err = signed_copy.SetMIC(key);
    if (!expected.ok()) {
      EXPECT_EQ(err, expected.error()) << err.Text();
      EXPECT_EQ(m.ValidateMIC(key), expected.error());
      // A failed SetMIC must leave the whole message alone, the former MIC included.
      EXPECT_TRUE(signed_copy.Equal(m));
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(signed_copy.MIC, std::vector<std::uint8_t>(expected->begin(), expected->end()));
    EXPECT_FALSE(signed_copy.ValidateMIC(key));
    // Written as an equivalence because the rows carry placeholder MICs: validation must succeed
    // exactly when the stored bytes equal the computed ones.
    EXPECT_EQ(m.ValidateMIC(key).Text().empty(), m.MIC == signed_copy.MIC);
  }
}

TEST_F(PHYConversionTest, CipheringIsTheCodecsOfTheRecord) {
  const auto key = Key<core::AppSKey>(phy::testkit::kDataUplinkAppSKey);
  for (const auto& [name, m] : EdgeFrames()) {
    SCOPED_TRACE(name);
    // Converted before anything is ciphered and then enciphered in place, so the record and the
    // message start from the same clear text.
    phy::PHYPayload record = PHYPayload(m);
    const Error expected = phy::CipherFRMPayload(record, core::AES128Key(key));
    Message ciphered = m;
    const Error err = ciphered.EncryptFRMPayload(key);
    EXPECT_EQ(err, expected) << err.Text();
    // What comes back: the record's FRMPayload, into a data frame of the four data types only.
    Message want = m;
    // Only the low byte of the type counts, as in the record: 258 & 0xFF is 2, so that frame is
    // ciphered as an unconfirmed uplink, whereas 8 lies outside 2 to 5 and its payload must stay
    // unchanged even if the codec ciphers the record. The null check leaves out the variant that
    // holds no message.
    const auto m_type = static_cast<std::uint32_t>(m.MHDR.MType) & 0xFF;
    if (!expected && m_type >= 2 && m_type <= 5 && GetMACPayload(&m) != nullptr) {
      // Only the payload is taken over, so the converted values of other fields must not leak
      // back: a port of 300 stays 300 in the message and does not become 44.
      std::get<Message_MACPayload>(want.Payload).MACPayload->FRMPayload =
          std::get<phy::MACPayload>(record.Payload).FRMPayload;
    }
    EXPECT_TRUE(ciphered.Equal(want)) << ciphered.VerboseEqual(want).Text();
    // Frames that ciphering left as they were, such as those with an empty payload, have no round
    // trip to check.
    if (!err && !ciphered.Equal(m)) {
      ASSERT_FALSE(ciphered.DecryptFRMPayload(key));
      EXPECT_TRUE(ciphered.Equal(m));
    }
  }
}

TEST_F(PHYConversionTest, Ciphering) {
  const auto key = Key<core::AppSKey>(phy::testkit::kDataUplinkAppSKey);
  // With 17 bytes, one more than a cipher block, the payload needs a second block of keystream.
  const std::vector<std::uint8_t> clear = {
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  // Port 0 is ciphered like the others, under whatever key the caller passes.
  for (std::int32_t port : {0, 1, 255}) {
    SCOPED_TRACE(port);
    Message m = DataFrame(
        MType::UNCONFIRMED_UP,
        {.FHDR = {.DevAddr = kAddr, .FCnt = 0x10001}, .FPort = port, .FRMPayload = clear});
    const Message before = m;
    ASSERT_FALSE(m.EncryptFRMPayload(key));
    // A reference into m, so it must be compared before DecryptFRMPayload below turns the same
    // bytes back into clear text.
    const auto& ciphered = GetMACPayload(&m)->FRMPayload;
    EXPECT_EQ(ciphered.size(), clear.size());
    EXPECT_NE(ciphered, clear);
    // Counter 1 equals the low 16 bits of 0x10001 and all else is the same, so a different
    // ciphertext can come only from the high bits.
    Message low =
        DataFrame(MType::UNCONFIRMED_UP,
                  {.FHDR = {.DevAddr = kAddr, .FCnt = 1}, .FPort = port, .FRMPayload = clear});
    ASSERT_FALSE(low.EncryptFRMPayload(key));
    EXPECT_NE(GetMACPayload(&low)->FRMPayload, ciphered) << "the counter's high bits take part";
    ASSERT_FALSE(m.DecryptFRMPayload(key));
    EXPECT_TRUE(m.Equal(before));
  }
  Message empty = DataFrame(MType::UNCONFIRMED_UP, {.FHDR = {.DevAddr = kAddr}, .FPort = 3});
  // Nothing to encipher is a success, not an error.
  ASSERT_FALSE(empty.EncryptFRMPayload(key));
  EXPECT_TRUE(GetMACPayload(&empty)->FRMPayload.empty());
  Message join{.Payload = Message_JoinRequestPayload{
                   .JoinRequestPayload = wire::Owned<JoinRequestPayload>(JoinRequestPayload{})}};
  const Message before = join;
  // A join request has no FRMPayload: the call must report an error and leave the message as it
  // was.
  EXPECT_TRUE(join.EncryptFRMPayload(key));
  EXPECT_TRUE(join.Equal(before));
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
