/*
 * Checks the envelopes from the outside: registration at start-up, exact bytes, decoding failures,
 * comparison, text and validation. Expected bytes and texts are written out in full where
 * possible, so a change in the wire tables or in the wording of an error shows up here. Several
 * tests rely on a choice that is already set, to tell replacing from merging and a failed decode
 * from a successful one.
 */
#include "api/protocol/protocol.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "api/protocol/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::protocol {
namespace {

using core::testkit::HexBytes;

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(ProtocolTest, Conformance) { wire::conformance::CheckPackage("protocol."); }

TEST_F(ProtocolTest, StartUpRegistersTheEnvelopesAndTheFile) {
  Init();  // a second start-up does nothing
  wire::conformance::CheckRegisteredInSchemaOrder("protocol.");
  // Init of this package must also start the LoRaWAN package, whose messages the envelopes carry.
  EXPECT_NE(wire::FindType("lorawan.Message"), nullptr) << "the frame messages started first";
  EXPECT_FALSE(wire::FileDescriptor("api/protocol/protocol.proto").empty());
  // Positions in the schema file count from 0, so 3 makes this the fourth message.
  EXPECT_EQ(ActivationMetadata::Descriptor().index, std::vector<int>{3});
}

TEST_F(ProtocolTest, Encoding) {
  Message m;
  EXPECT_EQ(m.Size(), 0U);
  m.InitLoRaWAN();
  // 0A is field 1 with a length, 02 that length. The inner 0A 00 is the frame's own first field,
  // written although it is empty.
  EXPECT_EQ(*m.Marshal(), HexBytes("0A02 0A00"));

  RxMetadata rx{.Protocol = RxMetadata_LoRaWAN{}};
  EXPECT_EQ(*rx.Marshal(), HexBytes("0A00"));
  RxMetadata back;
  ASSERT_FALSE(back.Unmarshal(HexBytes("0A00")));
  EXPECT_NE(GetLoRaWAN(&back), nullptr);
  EXPECT_TRUE(back.Equal(rx));

  // A second occurrence replaces the first; it is not merged into it.
  TxConfiguration tx;
  // Field 1 comes twice: first holding 68 01 (field 13, the bit rate, 1), then 78 02 (field 15,
  // the counter, 2). A merge would keep the bit rate of 1. The closing 10 00 is field 2, which the
  // envelope does not know and skips.
  ASSERT_FALSE(tx.Unmarshal(HexBytes("0A02 6801 0A02 7802 1000")));
  ASSERT_NE(GetLoRaWAN(&tx), nullptr);
  EXPECT_EQ(GetLoRaWAN(&tx)->BitRate, 0U);
  EXPECT_EQ(GetLoRaWAN(&tx)->FCnt, 2U);
  EXPECT_EQ(*tx.Marshal(), HexBytes("0A02 7802")) << "the skipped field is dropped";
  // Input without field 1 leaves the member in place.
  ASSERT_FALSE(tx.Unmarshal({}));
  EXPECT_NE(GetLoRaWAN(&tx), nullptr);
}

TEST_F(ProtocolTest, Decoding) {
  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // A key is the field number times 8 plus the wire type: 08 is field 1 with type 0, 0C field 1
  // with type 4, 16 field 2 with type 6. The long length is a varint of all ones, which reads as
  // -1. The short member promises 5 bytes where 3 follow, and the last row never ends its varint.
  const Row rows[] = {
      {"wrong wire type", "08", "proto: wrong wireType = 0 for field LoRaWAN"},
      {"illegal tag", "00", "proto: Message: illegal tag 0 (wire type 0)"},
      {"end group", "0C", "proto: Message: wiretype end group for non-group"},
      {"illegal wire type", "16", "proto: illegal wireType 6"},
      {"negative length",
       "0A FFFFFFFFFFFFFFFFFF01",
       "proto: negative length found during unmarshaling"},
      {"short member", "0A05 0A0100", "unexpected EOF"},
      {"overflowing key", "80808080808080808080", "proto: integer overflow"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message m;
    // The MIC of one byte marks the former member, so the checks after the failure can tell it
    // from a new, empty one.
    m.InitLoRaWAN().MIC = {1};
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
    ASSERT_NE(GetLoRaWAN(&m), nullptr) << "the former member stays";
    EXPECT_EQ(GetLoRaWAN(&m)->MIC, std::vector<std::uint8_t>{1});
  }
  // Compared with the package's error value itself and not only by its text.
  EXPECT_EQ(Message().Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthProtocol);
  EXPECT_EQ(RxMetadata().Unmarshal(HexBytes("00")).Text(),
            "proto: RxMetadata: illegal tag 0 (wire type 0)");
}

TEST_F(ProtocolTest, Comparison) {
  TxConfiguration a{.Protocol = TxConfiguration_LoRaWAN{.LoRaWAN = {.FCnt = 1}}};
  TxConfiguration b{.Protocol = TxConfiguration_LoRaWAN{}};
  // The difference is reported at the carried message with both sides printed whole, so the reader
  // has to find FCnt in the two texts.
  EXPECT_EQ(a.VerboseEqual(b).Text(),
            "LoRaWAN this(&TxConfiguration{Modulation:LORA,DataRate:,BitRate:0,CodingRate:,"
            "FCnt:1,}) Not Equal that(&TxConfiguration{Modulation:LORA,DataRate:,BitRate:0,"
            "CodingRate:,FCnt:0,})");
  EXPECT_EQ(a.VerboseEqual(TxConfiguration()).Text(),
            "this.Protocol != nil && that1.Protocol == nil");
  EXPECT_EQ(TxConfiguration().VerboseEqual(a).Text(),
            "this.Protocol == nil && that1.Protocol != nil");
  EXPECT_TRUE(TxConfiguration().Equal(TxConfiguration()));
  const ActivationMetadata present;
  // The free function takes pointers, so it can compare a missing envelope with an existing empty
  // one, and the two are not equal.
  EXPECT_EQ(wire::VerboseEqual<ActivationMetadata>(nullptr, &present).Text(),
            "that is type *ActivationMetadata but is not nil && this == nil");
}

TEST_F(ProtocolTest, Text) {
  EXPECT_EQ(wire::String<Message>(nullptr), "nil");
  EXPECT_EQ(Message().String(), "&Message{Protocol:<nil>,}");
  const RxMetadata rx{.Protocol = RxMetadata_LoRaWAN{}};
  EXPECT_EQ(rx.String(),
            "&RxMetadata{Protocol:&RxMetadata_LoRaWAN{LoRaWAN:&lorawan.Metadata{Modulation:LORA,"
            "DataRate:,BitRate:0,CodingRate:,FCnt:0,FrequencyPlan:EU_863_870,},},}");
  Message m;
  m.InitLoRaWAN();
  // Only the beginning is compared, which keeps this test independent of how the rest of the frame
  // is printed.
  EXPECT_TRUE(m.String().starts_with(
      "&Message{Protocol:&Message_LoRaWAN{LoRaWAN:&lorawan.Message{MHDR:MHDR{"));
}

TEST_F(ProtocolTest, Validation) {
  const char* empty = "Protocol not valid: can not be empty";
  EXPECT_EQ(Message().Validate().Text(), empty);
  EXPECT_EQ(RxMetadata().Validate().Text(), empty);
  EXPECT_EQ(TxConfiguration().Validate().Text(), empty);
  EXPECT_EQ(ActivationMetadata().Validate().Text(), empty);

  // The three envelopes differ in layers: RxMetadata adds "Protocol" and "LoRaWAN",
  // TxConfiguration passes its member's failure on bare, and ActivationMetadata adds "Protocol"
  // alone.
  EXPECT_EQ((RxMetadata{.Protocol = RxMetadata_LoRaWAN{}}.Validate().Text()),
            "Protocol not valid: LoRaWAN not valid: DataRate not valid: can not be empty");
  EXPECT_EQ((TxConfiguration{.Protocol = TxConfiguration_LoRaWAN{}}.Validate().Text()),
            "DataRate not valid: can not be empty");
  EXPECT_EQ((ActivationMetadata{.Protocol = ActivationMetadata_LoRaWAN{}}.Validate().Text()),
            "Protocol not valid: AppEUI not valid: can not be empty");
  const lorawan::Metadata good{.DataRate = "SF7BW125", .CodingRate = "4/5"};
  EXPECT_FALSE((RxMetadata{.Protocol = RxMetadata_LoRaWAN{.LoRaWAN = good}}.Validate()));

  Message m;
  m.InitLoRaWAN().MHDR.MType = lorawan::MType::JOIN_REQUEST;
  // The first frame is gone after this call; `again` refers to the new one, and only until the
  // next InitLoRaWAN.
  lorawan::Message& again = m.InitLoRaWAN();
  EXPECT_EQ(&again, GetLoRaWAN(&m));
  m.InitLoRaWAN().MHDR.MType = lorawan::MType::CONFIRMED_UP;
  m.InitLoRaWAN();
  EXPECT_EQ(GetLoRaWAN(&m)->MHDR.MType, lorawan::MType{}) << "a new frame replaces the old one";
  // The new frame is empty and fails its own check, so the choice is set but still not valid.
  EXPECT_TRUE(m.Validate().Text().starts_with("Protocol not valid: "));
}

}  // namespace
}  // namespace trevalon::api::protocol
