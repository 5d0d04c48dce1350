/*
 * Checks the wire format, text forms, comparison, validation and registry entries of the LoRaWAN
 * messages against literal expected values. The fixture runs Init() before each test, since the
 * lookups by type name need a filled registry. The encoding cases pass through one helper that
 * encodes, measures, decodes and compares, while the error cases are mostly tables of rows, each
 * named in the trace when it fails. The literal texts and bytes act as the contract: a change of
 * field order, field number or wording shows up here.
 */
#include "api/protocol/lorawan/lorawan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/protocol/lorawan/init.h"
#include "api/protocol/lorawan/lorawan.pb.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using core::testkit::HexBytes;

// Init() runs once for each test, so it has to tolerate repeated calls within one process.
class LorawanTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

// Nonzero, so it passes validation as a set address, and its four bytes all differ, so a changed
// byte order would show in the text ABCDEF12.
const core::DevAddr kAddr({0xAB, 0xCD, 0xEF, 0x12});

// Encodes to exactly `hex`, and decodes from it to an equal message.
template <class M>
void ExpectEncodes(const M& m, std::string_view hex) {
  // Many calls share this helper, so the trace tells which encoding failed. An ASSERT in here
  // leaves only the helper, and the calling test goes on with its next case.
  SCOPED_TRACE(std::string(hex));
  auto bytes = m.Marshal();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, HexBytes(hex));
  // Size() must give the exact number of bytes that Marshal() writes.
  EXPECT_EQ(m.Size(), bytes->size());
  M back;
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here means that decoding
  // succeeded.
  ASSERT_FALSE(back.Unmarshal(*bytes));
  // The decoded message is the left side: in a failure text "this" is what came back and "that" is
  // the message first encoded.
  Error diff = back.VerboseEqual(m);
  EXPECT_FALSE(diff) << diff.Text();
}

// Moves the MAC payload into an owned message, so that test messages can be written as one
// expression.
Message_MACPayload WithMAC(MACPayload p) {
  return Message_MACPayload{.MACPayload = wire::Owned<MACPayload>(std::move(p))};
}

// A value with a name prints that name, and one without prints its decimal number, as 9, 1 and 7
// do here. Enumerations may therefore hold numbers outside their named set.
TEST_F(LorawanTest, EnumerationsPrintTheirNamesOrNumbers) {
  EXPECT_EQ(String(FrequencyPlan::AS_920_923), "AS_920_923");
  EXPECT_EQ(String(FrequencyPlan(62)), "AS_923_925");
  EXPECT_EQ(String(FrequencyPlan(9)), "9");
  EXPECT_EQ(String(Major(1)), "1");
  EXPECT_EQ(String(MType(7)), "7");
  EXPECT_EQ(String(Modulation::FSK), "FSK");
  // The registry translates in both directions, by the full name of the enumeration including its
  // proto package.
  EXPECT_EQ(wire::EnumValueOf("lorawan.FrequencyPlan", "AS_920_923"), 61);
  EXPECT_EQ(wire::EnumNameOf("lorawan.MType", 5), "CONFIRMED_DOWN");
}

// A descriptor path lists positions counted from zero, so a top-level enumeration has a path of
// one number. The expected paths come from the descriptors in lorawan.pb.h, which ties our
// references to the order in the .proto file.
TEST_F(LorawanTest, EnumerationDescriptorsAreTheFilesPaths) {
  const std::vector<int> want_paths[] = {{::lorawan::Modulation_descriptor()->index()},
                                         {::lorawan::FrequencyPlan_descriptor()->index()},
                                         {::lorawan::Major_descriptor()->index()},
                                         {::lorawan::MType_descriptor()->index()}};
  // Must stay in the order of want_paths, because the loop pairs the two arrays by index.
  const wire::DescriptorRef refs[] = {EnumDescriptor(Modulation{}),
                                      EnumDescriptor(FrequencyPlan{}),
                                      EnumDescriptor(Major{}),
                                      EnumDescriptor(MType{})};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(refs[i].index, want_paths[i]);
    // Compares addresses, not contents: each reference has to point at the very bytes that the
    // registry holds, not at a copy.
    EXPECT_EQ(refs[i].file.data(),
              wire::FileDescriptor("api/protocol/lorawan/lorawan.proto").data());
  }
  // Literal positions pin the order itself. Enumerations and messages are counted separately, so
  // MType is the fourth enumeration and CFList the thirteenth message.
  EXPECT_EQ(EnumDescriptor(MType{}).index, std::vector<int>{3});
  EXPECT_EQ(CFList::Descriptor().index, std::vector<int>{12});
}

// The getters accept a null message and a payload of another kind, and then return null or the
// zero value of the field.
TEST_F(LorawanTest, Getters) {
  Message join{.Payload = Message_JoinRequestPayload{
                   .JoinRequestPayload = wire::Owned<JoinRequestPayload>(JoinRequestPayload{})}};
  EXPECT_EQ(GetMACPayload(&join), nullptr);
  EXPECT_NE(GetJoinRequestPayload(&join), nullptr);
  EXPECT_EQ(GetJoinAcceptPayload(&join), nullptr);
  EXPECT_EQ(GetMACPayload(nullptr), nullptr);
  // The cast selects the overload, since a bare nullptr would fit the getters of several message
  // types.
  EXPECT_EQ(GetMType(static_cast<const Message*>(nullptr)), MType::JOIN_REQUEST);

  ActivationMetadata a;
  // An unset address, a null message and a stored zero address all read as empty here. Code that
  // must tell them apart has to look at the optional member itself.
  EXPECT_TRUE(GetDevAddr(&a).IsEmpty());
  EXPECT_TRUE(GetDevAddr(static_cast<const ActivationMetadata*>(nullptr)).IsEmpty());
  a.DevAddr = kAddr;
  EXPECT_EQ(GetDevAddr(&a), kAddr);
  EXPECT_EQ(GetCFList(&a), nullptr);

  MACPayload p{.FHDR = {.FCtrl = {.Ack = true},
                        .FCnt = 7,
                        .FOpts = {{.CID = 2}, {.CID = 3, .Payload = {1}}}}};
  // The getters of MACPayload reach through to its embedded FHDR, so both calls read the same
  // counter, 7.
  EXPECT_EQ(GetFCnt(&p), GetFCnt(&p.FHDR));
  ASSERT_EQ(GetFOpts(&p).size(), 2U);
  EXPECT_EQ(GetFOpts(&p)[1].CID, 3U);
  EXPECT_TRUE(GetAck(&p));
  EXPECT_FALSE(GetADR(&p.FHDR));
}

TEST_F(LorawanTest, Encodings) {
  // The embedded header is written even when it is empty: 0A is field 1 with a length, 00 that
  // length. The empty MIC and the unset payload leave no bytes.
  ExpectEncodes(Message{}, "0A00");
  // FHDR takes 8 bytes: 6 for the address (key, length 4, four zero bytes) and 2 for the empty
  // FCtrl. The address is written even when it is zero, unlike a zero number.
  ExpectEncodes(MACPayload{}, "0A08 0A04 00000000 1200");
  // The payload is field 3, key 1A, and its length 0A covers the 10 bytes of the MACPayload
  // encoding above.
  ExpectEncodes(Message{.Payload = WithMAC({})}, "0A00 1A0A 0A08 0A04 00000000 1200");
  ExpectEncodes(JoinRequestPayload{}, "0A08 0000000000000000 1208 0000000000000000 1A02 0000");
  // Encrypted, field 1, is a plain byte list and vanishes when empty, so the output starts at
  // field 2 with the fixed-size AppNonce.
  ExpectEncodes(JoinAcceptPayload{}, "1203 000000 1A03 000000 2204 00000000 2A00");
  ExpectEncodes(ActivationMetadata{}, "0A08 0000000000000000 1208 0000000000000000");
  // For optional members presence decides, not value: a zero address that is set is written as
  // 1A04 and four zero bytes, and an empty CF list as 7200. The bare ActivationMetadata above has
  // neither.
  ExpectEncodes(
      ActivationMetadata{.DevAddr = core::DevAddr{}, .CFList = wire::Owned<CFList>(CFList{})},
      "0A08 0000000000000000 1208 0000000000000000 1A04 00000000 7200");
  ExpectEncodes(
      ActivationMetadata{.NwkSKey = core::NwkSKey{}},
      "0A08 0000000000000000 1208 0000000000000000 2210 00000000000000000000000000000000");
  // Field 16 as a varint has the key 16 * 8 + 0 = 128, which needs the two bytes 80 01. The value
  // 3D is 61.
  ExpectEncodes(Metadata{.FrequencyPlan = FrequencyPlan::AS_920_923}, "8001 3D");
  ExpectEncodes(MHDR{.MType = MType::CONFIRMED_UP}, "0804");
  ExpectEncodes(FCtrl{.ADR = true, .Ack = true}, "0801 1801");
  // The frequencies are packed: one key and one length for the whole list instead of a key for
  // each number.
  ExpectEncodes(CFList{.Freq = {1, 2, 3}}, "0A03 010203");
  // A negative int32 is sign-extended to 64 bits before it is written, so -1 takes ten bytes after
  // the key 10. Enumeration values follow the same rule in the next case.
  ExpectEncodes(MACPayload{.FPort = -1}, "0A08 0A04 00000000 1200 10 FFFFFFFFFFFFFFFFFF01");
  ExpectEncodes(MHDR{.MType = MType(-2)}, "08 FEFFFFFFFFFFFFFFFF01");
  // Messages whose members are all plain scalars, strings or lists, none of them set, encode to
  // nothing.
  for (const auto& empty : {Metadata{}.Size(),
                            TxConfiguration{}.Size(),
                            MHDR{}.Size(),
                            FCtrl{}.Size(),
                            MACCommand{}.Size(),
                            DLSettings{}.Size(),
                            CFList{}.Size()}) {
    EXPECT_EQ(empty, 0U);
  }
}

// A variant left without its message by program code: no payload on the wire, in the codec's
// record and in validation, and "nil" in the text.
TEST_F(LorawanTest, AVariantWithoutMessageIsNoPayload) {
  const Message m{.MHDR = {.MType = MType::UNCONFIRMED_UP}, .Payload = Message_MACPayload{}};
  // The header keeps the bytes it has in a message with no payload chosen at all, so a receiver
  // can't tell the two apart.
  EXPECT_EQ(*m.Marshal(), *Message{.MHDR = m.MHDR}.Marshal());
  Message back;
  ASSERT_FALSE(back.Unmarshal(*m.Marshal()));
  // Index 0 is the empty alternative of the payload choice: encoding and decoding turn the hollow
  // variant into an unset one.
  EXPECT_EQ(back.Payload.index(), 0U);
  EXPECT_EQ(m.String(),
            "&Message{MHDR:MHDR{MType:UNCONFIRMED_UP,Major:LORAWAN_R1,},MIC:[],"
            "Payload:&Message_MACPayload{MACPayload:nil,},}");
  EXPECT_EQ(m.Validate().Text(), "MACPayload not valid: can not be empty");
  EXPECT_EQ(GetMACPayload(&m), nullptr);
}

// Field 16 takes a two-byte key; TxConfiguration has none and skips it.
TEST_F(LorawanTest, FieldSixteenIsTheFrequencyPlanOfMetadataOnly) {
  TxConfiguration tx;
  // Skipping takes the value along with the key, so decoding ends without an error. The size of 0
  // afterwards shows that the skipped field isn't kept for encoding again.
  ASSERT_FALSE(tx.Unmarshal(HexBytes("8001 01")));
  EXPECT_EQ(tx.Size(), 0U);
  Metadata md;
  ASSERT_FALSE(md.Unmarshal(HexBytes("8001 01")));
  EXPECT_EQ(md.FrequencyPlan, FrequencyPlan::US_902_928);
}

// The table drives decoding through the registry's type entries, as code would that knows a
// message only by name.
TEST_F(LorawanTest, DecodingErrors) {
  struct Row {
    const char* name;
    const wire::MessageType* type;
    const char* hex;
    std::string text;
  };
  const auto* message = wire::FindType("lorawan.Message");
  // A key is the field number times 8 plus the wire type. So 08 offers MHDR as a varint, 0C is an
  // end group (type 4), and 0E is field 1 with type 6. 5E is field 11, also type 6, but Metadata
  // knows that field and so names it in the error. In "1205 0102" five bytes are announced and two
  // follow.
  const Row rows[] = {
      {"tag zero", message, "00", "proto: Message: illegal tag 0 (wire type 0)"},
      {"wire type of MHDR", message, "0801", "proto: wrong wireType = 0 for field MHDR"},
      {"end group", message, "0C", "proto: Message: wiretype end group for non-group"},
      {"nested message names itself",
       wire::FindType("lorawan.MACPayload"),
       "0A01 00",
       "proto: FHDR: illegal tag 0 (wire type 0)"},
      {"unknown field of wire type 6",
       wire::FindType("lorawan.Metadata"),
       "0E",
       "proto: illegal wireType 6"},
      {"wire type of Modulation",
       wire::FindType("lorawan.Metadata"),
       "5E",
       "proto: wrong wireType = 6 for field Modulation"},
      {"cut length", message, "1205 0102", "unexpected EOF"},
      {"short DevNonce",
       wire::FindType("lorawan.JoinRequestPayload"),
       "1A01 00",
       "vkl/core: Invalid length for DevNonce"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.type, nullptr);
    // The entry hands out an untyped pointer, which has to go back to destroy() of the same entry.
    // The check in between is an EXPECT, so a mismatch doesn't skip the release.
    void* m = row.type->make();
    EXPECT_EQ(row.type->unmarshal(m, HexBytes(row.hex)).Text(), row.text);
    row.type->destroy(m);
  }
  Message m;
  // The length varint holds 64 one bits, which is -1 as a signed length. It is refused as invalid
  // instead of being reported as a short input.
  EXPECT_EQ(m.Unmarshal(HexBytes("12 FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthLorawan);
  // Ten bytes with the continuation bit set carry 70 bits, more than a 64-bit varint may hold, so
  // decoding stops in the key itself.
  EXPECT_EQ(m.Unmarshal(HexBytes("80808080808080808080 01")), ErrIntOverflowLorawan);
  ActivationMetadata a;
  EXPECT_EQ(a.Unmarshal(HexBytes("1A00")).Text(), "vkl/core: Invalid length for DevAddr");
  // A failed decode doesn't roll back: the address was already made present when its zero length
  // was refused. Callers shouldn't use a message after an error.
  ASSERT_TRUE(a.DevAddr.has_value());
  EXPECT_TRUE(a.DevAddr->IsEmpty());
}

TEST_F(LorawanTest, TextForms) {
  Message m;
  // Sets up an unconfirmed uplink with a four-byte zero MIC and an empty MAC payload, as the text
  // below shows.
  m.InitUplink();
  EXPECT_EQ(m.String(),
            "&Message{MHDR:MHDR{MType:UNCONFIRMED_UP,Major:LORAWAN_R1,},MIC:[0 0 0 0],"
            "Payload:&Message_MACPayload{MACPayload:&MACPayload{FHDR:FHDR{DevAddr:,"
            "FCtrl:FCtrl{ADR:false,ADRAckReq:false,Ack:false,FPending:false,},FCnt:0,FOpts:[],},"
            "FPort:0,FRMPayload:[],},},}");
  // The address prints as upper-case hex, and a zero address prints as nothing. List elements use
  // the short form {3 [1 2]}, without type or member names.
  const FHDR h{.DevAddr = kAddr,
               .FCtrl = {.ADR = true},
               .FCnt = 7,
               .FOpts = {{.CID = 3, .Payload = {1, 2}}}};
  EXPECT_EQ(h.String(),
            "&FHDR{DevAddr:ABCDEF12,FCtrl:FCtrl{ADR:true,ADRAckReq:false,Ack:false,"
            "FPending:false,},FCnt:7,FOpts:[{3 [1 2]}],}");
  EXPECT_EQ(Message{}.String(),
            "&Message{MHDR:MHDR{MType:JOIN_REQUEST,Major:LORAWAN_R1,},MIC:[],Payload:<nil>,}");
  // Absent optional values print <nil>, while an absent message prints nil. The zero EUIs are
  // present and print as empty text.
  EXPECT_EQ(ActivationMetadata{}.String(),
            "&ActivationMetadata{AppEUI:,DevEUI:,DevAddr:<nil>,NwkSKey:<nil>,Rx1DROffset:0,"
            "Rx2DR:0,RxDelay:0,CFList:nil,FrequencyPlan:EU_863_870,}");
  EXPECT_EQ(Metadata{.FrequencyPlan = FrequencyPlan(9)}.String(),
            "&Metadata{Modulation:LORA,DataRate:,BitRate:0,CodingRate:,FCnt:0,FrequencyPlan:9,}");
  EXPECT_EQ(MACPayload{.FPort = -1}.String(),
            "&MACPayload{FHDR:FHDR{DevAddr:,FCtrl:FCtrl{ADR:false,ADRAckReq:false,Ack:false,"
            "FPending:false,},FCnt:0,FOpts:[],},FPort:-1,FRMPayload:[],}");
  // An owned message prints with a leading & and an embedded one without, hence &CFList next to a
  // plain DLSettings.
  EXPECT_EQ(
      (JoinAcceptPayload{.DLSettings = {.Rx1DROffset = 1, .Rx2DR = 2},
                         .CFList = wire::Owned<CFList>(CFList{.Freq = {1, 2}})}
           .String()),
      "&JoinAcceptPayload{Encrypted:[],AppNonce:,NetID:,DevAddr:,"
      "DLSettings:DLSettings{Rx1DROffset:1,Rx2DR:2,},RxDelay:0,CFList:&CFList{Freq:[1 2],},}");
  EXPECT_EQ(wire::String(static_cast<const Message_JoinRequestPayload*>(nullptr)), "nil");
}

TEST_F(LorawanTest, DifferenceTexts) {
  struct Row {
    const char* name;
    Error diff;
    std::string text;
  };
  const MACPayload one{.FHDR = {.FCnt = 1}};
  const MACPayload two{.FHDR = {.FCnt = 2}};
  // This pair differs in length and in its first element, so it shows which difference is
  // reported. The next pair has equal lengths and differs only at index 1.
  const FHDR a1{.FOpts = {{.CID = 3}}};
  const FHDR a2{.FOpts = {{.CID = 4}, {.CID = 5}}};
  const FHDR b1{.FOpts = {{.CID = 3}, {.CID = 3, .Payload = {1}}}};
  const FHDR b2{.FOpts = {{.CID = 3}, {.CID = 3, .Payload = {2}}}};
  const ActivationMetadata with_addr{.DevAddr = core::DevAddr({1, 2, 3, 4})};
  const ActivationMetadata with_list{.CFList = wire::Owned<CFList>(CFList{.Freq = {1, 2}})};
  // Both messages keep the default header, so the comparison gets as far as the payload.
  const Message mac{.Payload = WithMAC({})};
  const Message join{
      .Payload = Message_JoinRequestPayload{
          .JoinRequestPayload = wire::Owned<JoinRequestPayload>(JoinRequestPayload{})}};
  // Only the first difference is reported: the first row also differs in FrequencyPlan but names
  // just DataRate. The texts depend on the side, so an optional address is tested both ways:
  // present only in "this" gives the nil condition, present only in "that" prints both values.
  const Row rows[] = {
      {"first member in order decides",
       Metadata{.DataRate = "SF7BW125"}.VerboseEqual(
           Metadata{.DataRate = "SF8BW125", .FrequencyPlan = FrequencyPlan::AS_923}),
       "DataRate this(SF7BW125) Not Equal that(SF8BW125)"},
      {"list lengths first", a1.VerboseEqual(a2), "FOpts this(1) Not Equal that(2)"},
      {"list element by index",
       b1.VerboseEqual(b2),
       "FOpts this[1]({3 [1]}) Not Equal that[1]({3 [2]})"},
      {"embedded header as a record",
       one.VerboseEqual(two),
       "FHDR this({ {false false false false} 1 []}) Not Equal that({ {false false false false} 2 "
       "[]})"},
      {"address on this side only",
       with_addr.VerboseEqual(ActivationMetadata{}),
       "this.DevAddr != nil && that1.DevAddr == nil"},
      {"address on that side only",
       ActivationMetadata{}.VerboseEqual(with_addr),
       "DevAddr this(<nil>) Not Equal that(01020304)"},
      {"CF list on that side only",
       ActivationMetadata{}.VerboseEqual(with_list),
       "CFList this(nil) Not Equal that(&CFList{Freq:[1 2],})"},
      {"payloads of two kinds", mac.VerboseEqual(join), "that is not of type *Message_MACPayload"},
      {"payload on that side only",
       Message{}.VerboseEqual(mac),
       "this.Payload == nil && that1.Payload != nil"},
      {"payload messages",
       mac.VerboseEqual(Message{.Payload = WithMAC({.FPort = -1})}),
       "MACPayload this(&MACPayload{FHDR:FHDR{DevAddr:,FCtrl:FCtrl{ADR:false,ADRAckReq:false,"
       "Ack:false,FPending:false,},FCnt:0,FOpts:[],},FPort:0,FRMPayload:[],}) Not Equal "
       "that(&MACPayload{FHDR:FHDR{DevAddr:,FCtrl:FCtrl{ADR:false,ADRAckReq:false,Ack:false,"
       "FPending:false,},FCnt:0,FOpts:[],},FPort:-1,FRMPayload:[],})"},
      {"negative port",
       MACPayload{.FPort = -1}.VerboseEqual(MACPayload{}),
       "FPort this(-1) Not Equal that(0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.diff.Text(), row.text);
  }
  // Equal must agree with VerboseEqual: true where no difference is found, false where one is.
  EXPECT_TRUE(with_addr.Equal(with_addr));
  EXPECT_FALSE(ActivationMetadata{}.Equal(with_addr));
  EXPECT_FALSE(mac.Equal(join));
}

TEST_F(LorawanTest, Validation) {
  struct Row {
    const char* name;
    Error err;
    std::string text;
  };
  // Validation refuses zero EUIs, so the rows that test later members need nonzero ones.
  const core::AppEUI app_eui({1, 2, 3, 4, 5, 6, 7, 8});
  const core::DevEUI dev_eui({1, 2, 3, 4, 5, 6, 7, 9});
  auto message = [](MType t, MessagePayload p) {
    return Message{.MHDR = {.MType = t}, .Payload = std::move(p)};
  };
  auto join_accept = [](JoinAcceptPayload p) {
    return Message_JoinAcceptPayload{.JoinAcceptPayload =
                                         wire::Owned<JoinAcceptPayload>(std::move(p))};
  };
  // An empty text means that validation passed. Several rows break more than one rule and so fix
  // the order of the checks: DevAddr before NwkSKey, the CF list length before NetID, Major before
  // MType. Optional members may be absent but not zero, since the zero key row gets past its
  // missing address. The MType picks the payload that is required, so a data frame holding a join
  // request counts as having no MAC payload.
  const Row rows[] = {
      {"LoRa without coding rate",
       Metadata{.Modulation = Modulation::LORA, .DataRate = "SF7BW125"}.Validate(),
       "CodingRate not valid: can not be empty"},
      {"LoRa without data rate",
       Metadata{.CodingRate = "4/5"}.Validate(),
       "DataRate not valid: can not be empty"},
      {"LoRa data rate that does not parse",
       TxConfiguration{.DataRate = "SF6BW125", .CodingRate = "4/5"}.Validate(),
       "DataRate not valid: vkl/core: Invalid DataRate"},
      {"FSK without bit rate",
       Metadata{.Modulation = Modulation::FSK, .CodingRate = "4/5"}.Validate(),
       "BitRate not valid: can not be empty"},
      {"FSK with bit rate",
       TxConfiguration{.Modulation = Modulation::FSK, .BitRate = 50000, .CodingRate = "4/5"}
           .Validate(),
       ""},
      {"unknown modulation",
       Metadata{.Modulation = Modulation(5), .CodingRate = "4/5"}.Validate(),
       ""},
      {"activation with zero key",
       ActivationMetadata{.AppEUI = app_eui, .DevEUI = dev_eui, .NwkSKey = core::NwkSKey{}}
           .Validate(),
       "NwkSKey not valid: can not be empty"},
      {"activation with zero address first",
       ActivationMetadata{.AppEUI = app_eui,
                          .DevEUI = dev_eui,
                          .DevAddr = core::DevAddr{},
                          .NwkSKey = core::NwkSKey{}}
           .Validate(),
       "DevAddr not valid: can not be empty"},
      {"activation without EUI",
       ActivationMetadata{.DevEUI = dev_eui}.Validate(),
       "AppEUI not valid: can not be empty"},
      {"join request with zero nonce",
       JoinRequestPayload{.AppEUI = app_eui, .DevEUI = dev_eui}.Validate(),
       ""},
      {"enciphered join accept", JoinAcceptPayload{.Encrypted = {1}}.Validate(), ""},
      {"clear join accept with 4 frequencies",
       JoinAcceptPayload{.CFList = wire::Owned<CFList>(CFList{.Freq = {1, 2, 3, 4}})}.Validate(),
       "CfList.Freq not valid: length must be 5"},
      {"MAC payload without address",
       MACPayload{}.Validate(),
       "DevAddr not valid: can not be empty"},
      {"data frame holding a join request",
       message(MType::CONFIRMED_UP,
               Message_JoinRequestPayload{
                   .JoinRequestPayload = wire::Owned<JoinRequestPayload>(JoinRequestPayload{})})
           .Validate(),
       "MACPayload not valid: can not be empty"},
      {"join accept without NetID",
       message(MType::JOIN_ACCEPT, join_accept({.DevAddr = kAddr})).Validate(),
       "JoinAcceptPayload not valid: NetID not valid: can not be empty"},
      {"join request without payload",
       message(MType::JOIN_REQUEST, {}).Validate(),
       "JoinRequestPayload not valid: can not be empty"},
      {"data frame",
       message(MType::UNCONFIRMED_DOWN, WithMAC({.FHDR = {.DevAddr = kAddr}})).Validate(),
       ""},
      {"major 1",
       Message{.MHDR = {.MType = MType(7), .Major = Major(1)}}.Validate(),
       "Major not valid: invalid value 1"},
      {"unknown type",
       Message{.MHDR = {.MType = MType(7)}}.Validate(),
       "MType not valid: unknown type 7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.err.Text(), row.text);
  }
}

// The message types are checked in order with the rest of the package (device_address_test.cc).
TEST_F(LorawanTest, RegistryHoldsTheEnumerations) {
  // Value 0 is turned into its name and back, which works only when the enumeration is registered
  // with a name for 0.
  for (std::string_view name :
       {"lorawan.Modulation", "lorawan.FrequencyPlan", "lorawan.Major", "lorawan.MType"}) {
    EXPECT_NE(wire::EnumValueOf(name, wire::EnumNameOf(name, 0)), std::nullopt) << name;
  }
  EXPECT_FALSE(wire::FileDescriptor("api/protocol/lorawan/lorawan.proto").empty());
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
