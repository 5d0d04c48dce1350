/*
 * Exercises the broker messages through their public calls: wire bytes, printed text, getters,
 * ownership of the trace, payload conversion, the response template and validation. Most tests
 * build a message with designated initializers, put the result beside a literal expectation in a
 * table of rows and compare them in a loop, with the row's name traced so that a failure can be
 * located. The fixture calls Init before every test, so no test depends on another having run.
 * Conversions and checks report through Error, which tests true on failure, so EXPECT_FALSE and
 * ASSERT_FALSE on such a call mean that it succeeded.
 */
#include "api/broker/broker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/broker/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"

namespace trevalon::api::broker {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace lw = protocol::lorawan;

// Shared fixture with no data of its own; messages are local to each test.
class BrokerTest : public ::testing::Test {
 protected:
  // Runs once per test, hence several times in one process, so Init must tolerate being repeated.
  void SetUp() override { Init(); }
};

// An unconfirmed uplink whose header counter is 4464 (0x1170).
const Bytes kDataUplink = {
    0x40, 0x04, 0x03, 0x02, 0x01, 0x00, 0x70, 0x11, 0x01, 0xAA, 0x01, 0x02, 0x03, 0x04};
// A join request: header, AppEUI, DevEUI, DevNonce, MIC.
const Bytes kJoinRequest = {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 1, 2, 3, 4};

// Puts the LoRaWAN metadata into the variant that the envelope carries. A default RxMetadata holds
// no alternative, which makes conversion skip the payload and validation fail.
protocol::RxMetadata LoRaWANMetadata(lw::Metadata m) {
  return protocol::RxMetadata{.Protocol = protocol::RxMetadata_LoRaWAN{.LoRaWAN = std::move(m)}};
}

// The two texts validation insists on; the counter stays zero, so tests that need one set it
// afterwards.
lw::Metadata ValidMetadata() { return lw::Metadata{.DataRate = "SF7BW125", .CodingRate = "4/5"}; }

// Reads the counter after conversion. Both std::get calls throw when another alternative is held,
// so this suits data frames only: a join request has no MACPayload to look into.
std::uint32_t FrameCounter(const protocol::Message& envelope) {
  const auto& frame = std::get<protocol::Message_LoRaWAN>(envelope.Protocol).LoRaWAN;
  return std::get<lw::Message_MACPayload>(frame.Payload).MACPayload->FHDR.FCnt;
}

// The prefix selects types by the package part of kTypeName, such as "broker.Status".
TEST_F(BrokerTest, Conformance) { wire::conformance::CheckPackage("broker."); }

TEST_F(BrokerTest, RegistersInSchemaOrder) {
  wire::conformance::CheckRegisteredInSchemaOrder("broker.");
  // The index is the zero-based place among the package's messages: DownlinkOption is 0,
  // UplinkMessage 1, and Status, the twelfth, is 11. Inserting or moving a message ahead of it
  // changes this number.
  EXPECT_EQ(Status::Descriptor().index, std::vector<int>{11});
  EXPECT_EQ(ErrInvalidLengthBroker.Text(), "proto: negative length found during unmarshaling");
  EXPECT_EQ(ErrIntOverflowBroker.Text(), "proto: integer overflow");
}

// Pins the exact encoding, including what is written for defaults: records and EUIs held by value
// always appear, while zero numbers, empty texts and absent records leave no bytes.
TEST_F(BrokerTest, Bytes) {
  struct Row {
    std::string name;
    Result<Bytes> got;
    Bytes want;
  };
  // Two length-delimited fields of eight bytes each: 0x5A is 11 * 8 + 2, field 11, and 0x62 is 12
  // * 8 + 2, field 12. EUIs held by value are written even when all zero.
  const Bytes zero_euis = {0x5A, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0x62, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes request = zero_euis;
  // Two empty records with two-byte tags: 0xAA 0x01 is 42 + 128 = 170 = 21 * 8 + 2, field 21, and
  // 0xB2 0x01 is 178, field 22. The trailing zero is the length.
  request.insert(request.end(), {0xAA, 0x01, 0x00, 0xB2, 0x01, 0x00});
  // A default option takes four bytes (two empty configurations), so as a list entry it follows
  // its own tag, 0xFA 0x01 for field 31, with length 4.
  UplinkMessage with_option{.DownlinkOptions = {DownlinkOption{}}};
  // Varints carry seven bits per byte, lowest first: score 300 is 0xAC 0x02, 44 + 2 * 128.
  // Negative 64-bit values take ten bytes, as the deadline of -1 and the server time of -2 show. A
  // payload that is present but empty encodes to nothing, whereas a present, empty trace still
  // costs its tag and a zero length.
  const Row rows[] = {
      {"option", DownlinkOption{}.Marshal(), {0x2A, 0x00, 0x32, 0x00}},
      {"uplink", UplinkMessage{}.Marshal(), {0xAA, 0x01, 0x00, 0xB2, 0x01, 0x00}},
      {"downlink", DownlinkMessage{}.Marshal(), zero_euis},
      {"activation request", DeviceActivationRequest{}.Marshal(), request},
      {"response", DeviceActivationResponse{}.Marshal(), {}},
      {"option set",
       DownlinkOption{.Identifier = "a", .Score = 300, .Deadline = -1}.Marshal(),
       {0x0A, 0x01, 0x61, 0x18, 0xAC, 0x02, 0x20, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x2A, 0x00, 0x32, 0x00}},
      {"server time",
       DeduplicatedUplinkMessage{.ServerTime = -2}.Marshal(),
       {0xAA, 0x01, 0x00, 0xB8, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"status",
       Status{.ConnectedRouters = 1, .ConnectedHandlers = 200}.Marshal(),
       {0x0A, 0x00, 0x12, 0x00, 0xA8, 0x01, 0x01, 0xB0, 0x01, 0xC8, 0x01}},
      {"empty payload", ActivationChallengeResponse{.Payload = Bytes{}}.Marshal(), {}},
      {"empty trace",
       DeviceActivationResponse{.Trace = wire::Owned<trace::Trace>(trace::Trace{})}.Marshal(),
       {0xAA, 0x01, 0x00}},
      {"option list",
       with_option.Marshal(),
       {0xAA, 0x01, 0x00, 0xB2, 0x01, 0x00, 0xFA, 0x01, 0x04, 0x2A, 0x00, 0x32, 0x00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before the dereference below, as a failed Result holds no bytes to compare. A
    // failure here ends the whole test, leaving later rows unchecked.
    ASSERT_TRUE(row.got.ok());
    EXPECT_EQ(*row.got, row.want);
  }
}

// Decoding keeps the difference between an absent and an empty payload, even though encoding an
// empty one writes nothing.
TEST_F(BrokerTest, PayloadPresenceSurvivesDecoding) {
  UplinkMessage m;
  EXPECT_FALSE(GetPayload(&m).has_value());
  // Field 1, length-delimited, with length zero: the field is on the wire but holds no bytes.
  ASSERT_FALSE(m.Unmarshal(Bytes{0x0A, 0x00}));
  ASSERT_TRUE(GetPayload(&m).has_value());
  EXPECT_TRUE(GetPayload(&m)->empty());
}

// The getters of records held by value hand out the message's own record, not a copy.
TEST_F(BrokerTest, GettersOfRecordsHandOutTheMessagesOwn) {
  const DownlinkOption option;
  const UplinkMessage uplink;
  const DeduplicatedUplinkMessage deduplicated;
  const DeviceActivationRequest request;
  const DeduplicatedDeviceActivationRequest deduplicated_request;
  const Status status;
  struct Row {
    const char* name;
    // Untyped pointers let records of different types share one table; only the addresses are
    // compared.
    const void* got;
    const void* own;
  };
  const Row rows[] = {
      {"DownlinkOption.ProtocolConfiguration",
       &GetProtocolConfiguration(&option),
       &option.ProtocolConfiguration},
      {"DownlinkOption.GatewayConfiguration",
       &GetGatewayConfiguration(&option),
       &option.GatewayConfiguration},
      {"UplinkMessage.ProtocolMetadata", &GetProtocolMetadata(&uplink), &uplink.ProtocolMetadata},
      {"UplinkMessage.GatewayMetadata", &GetGatewayMetadata(&uplink), &uplink.GatewayMetadata},
      {"DeduplicatedUplinkMessage.ProtocolMetadata",
       &GetProtocolMetadata(&deduplicated),
       &deduplicated.ProtocolMetadata},
      {"DeviceActivationRequest.ProtocolMetadata",
       &GetProtocolMetadata(&request),
       &request.ProtocolMetadata},
      {"DeviceActivationRequest.GatewayMetadata",
       &GetGatewayMetadata(&request),
       &request.GatewayMetadata},
      {"DeduplicatedDeviceActivationRequest.ProtocolMetadata",
       &GetProtocolMetadata(&deduplicated_request),
       &deduplicated_request.ProtocolMetadata},
      {"Status.System", &GetSystem(&status), &status.System},
      {"Status.Component", &GetComponent(&status), &status.Component},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.own);
  }
  // The cast picks the overload, since a bare nullptr would fit the getter of several messages.
  // With no message there is no record to point at, so an empty one is expected.
  EXPECT_TRUE(
      GetGatewayMetadata(static_cast<const UplinkMessage*>(nullptr)).Equal(gateway::RxMetadata{}));
}

// A message reset, or its trace made absent, lets go of the trace's parents at once.
TEST_F(BrokerTest, ResetReleasesTheTracesParents) {
  struct Row {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*absent)(UplinkMessage&);
  };
  const Row rows[] = {
      {"Reset", [](UplinkMessage& m) { m.Reset(); }},
      {"trace set to null", [](UplinkMessage& m) { m.Trace = nullptr; }},
      {"Reset after a decoding",
       [](UplinkMessage& m) {
         m.Reset();
         // The bytes of a default message hold no trace, so decoding must not bring the released
         // one back. The assertion can only return from this lambda, not from the test.
         ASSERT_FALSE(m.Unmarshal(*UplinkMessage{}.Marshal()));
         m.Reset();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto parent = std::make_shared<trace::Trace>(trace::Trace{.Event = "received"});
    UplinkMessage m;
    m.Trace.emplace().Parents = {parent};
    // One reference is the local variable, the other the entry in Parents.
    EXPECT_EQ(parent.use_count(), 2);
    row.absent(m);
    EXPECT_FALSE(m.Trace);
    // The message is still alive here, so the count can drop only because the trace was let go,
    // not through the message's destructor.
    EXPECT_EQ(parent.use_count(), 1);
  }
}

TEST_F(BrokerTest, Texts) {
  struct Row {
    std::string got;
    std::string want;
  };
  // Absent records print as nil, an unset variant as <nil>, and a zero EUI as nothing at all.
  // Bytes print in decimal, separated by spaces.
  const Row rows[] = {
      {DownlinkMessage{}.String(),
       "&DownlinkMessage{Payload:[],Message:nil,DevEUI:,AppEUI:,AppID:,DevID:,DownlinkOption:nil,"
       "Trace:nil,}"},
      {DownlinkOption{}.String(),
       "&DownlinkOption{Identifier:,GatewayID:,Score:0,Deadline:0,ProtocolConfiguration:protocol."
       "TxConfiguration{Protocol:<nil>,},GatewayConfiguration:gateway.TxConfiguration{Timestamp:0,"
       "RfChain:0,Frequency:0,Power:0,PolarizationInversion:false,FrequencyDeviation:0,},}"},
      {ActivationChallengeResponse{.Payload = Bytes{1, 2, 255}}.String(),
       "&ActivationChallengeResponse{Payload:[1 2 255],Message:nil,}"},
      {ApplicationHandlerRegistration{.AppID = "app-1", .HandlerID = "h"}.String(),
       "&ApplicationHandlerRegistration{AppID:app-1,HandlerID:h,}"},
      {SubscribeRequest{}.String(), "&SubscribeRequest{}"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want);

  // An optional EUI shows its presence: the present zero DevEUI prints empty, the absent AppEUI
  // prints <nil>.
  const std::string uplink = UplinkMessage{.DevEUI = core::DevEUI{}}.String();
  EXPECT_NE(uplink.find("DevEUI:,AppEUI:<nil>,"), std::string::npos) << uplink;
  EXPECT_NE(uplink.find("ProtocolMetadata:protocol.RxMetadata{"), std::string::npos) << uplink;
  // Two entries are needed because they print differently: the first carries the package name, the
  // second does not.
  const std::string dedup =
      DeduplicatedUplinkMessage{.GatewayMetadata = {gateway::RxMetadata{}, gateway::RxMetadata{}}}
          .String();
  EXPECT_NE(dedup.find("GatewayMetadata:[&gateway.RxMetadata{"), std::string::npos) << dedup;
  EXPECT_NE(dedup.find(" &RxMetadata{"), std::string::npos) << dedup;
  // Records held by value print without an ampersand, as System does, while owned ones print with
  // it, as Uplink does.
  const std::string status = Status{.Uplink = wire::Owned<api::Rates>(api::Rates{})}.String();
  EXPECT_NE(status.find("System:api.SystemStats{Load:nil,Cpu:nil,Memory:nil,}"), std::string::npos);
  EXPECT_NE(status.find("Uplink:&api.Rates{Rate1:"), std::string::npos) << status;
  EXPECT_NE(status.find("UplinkUnique:nil,"), std::string::npos) << status;
}

// A frame header carries only the low 16 bits of the counter, and the deduplicated uplink takes
// the full value from its metadata.
TEST_F(BrokerTest, CounterRestore) {
  struct Row {
    std::string name;
    std::uint32_t metadata_fcnt;
    bool deduplicated;
    std::uint32_t want;
  };
  // 70000 is 0x11170; its low 16 bits are 0x1170, or 4464, which is what the frame bytes 0x70 0x11
  // hold. The first row therefore regains the lost 65536, while a metadata counter of zero counts
  // as not given.
  const Row rows[] = {{"restored", 70000, true, 70000},
                      {"zero keeps the header's", 0, true, 4464},
                      {"plain uplink keeps the header's", 70000, false, 4464}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lw::Metadata metadata = ValidMetadata();
    metadata.FCnt = row.metadata_fcnt;
    if (row.deduplicated) {
      DeduplicatedUplinkMessage m{.Payload = kDataUplink,
                                  .ProtocolMetadata = LoRaWANMetadata(metadata)};
      ASSERT_FALSE(m.UnmarshalPayload());
      EXPECT_EQ(FrameCounter(*m.Message), row.want);
    } else {
      UplinkMessage m{.Payload = kDataUplink, .ProtocolMetadata = LoRaWANMetadata(metadata)};
      ASSERT_FALSE(m.UnmarshalPayload());
      EXPECT_EQ(FrameCounter(*m.Message), row.want);
    }
  }
  // A join request has no header counter to restore.
  lw::Metadata metadata = ValidMetadata();
  // Non-zero on purpose: with zero the restoring step would be skipped anyway, and the join
  // request would prove nothing.
  metadata.FCnt = 5;
  DeduplicatedUplinkMessage join{.Payload = kJoinRequest,
                                 .ProtocolMetadata = LoRaWANMetadata(metadata)};
  ASSERT_FALSE(join.UnmarshalPayload());
  EXPECT_TRUE(join.Message);
}

TEST_F(BrokerTest, PayloadConversionFillsOnlyTheMissingForm) {
  // Without a downlink option nothing is converted, yet no error is returned. Callers must look at
  // Message, not just at the error, to know whether a frame is there.
  DownlinkMessage no_option{.Payload = kDataUplink};
  EXPECT_FALSE(no_option.UnmarshalPayload());
  EXPECT_FALSE(no_option.Message);

  // The same silent skip for an uplink whose metadata holds no protocol.
  UplinkMessage no_variant{.Payload = kDataUplink};
  EXPECT_FALSE(no_variant.UnmarshalPayload());
  EXPECT_FALSE(no_variant.Message);

  // A challenge has no metadata to consult, so it always tries to decode; the absent payload
  // counts as zero bytes and fails the length check, leaving Message absent.
  ActivationChallengeRequest empty;
  EXPECT_EQ(empty.UnmarshalPayload().Text(),
            "lorawan: at least 5 bytes needed to decode PHYPayload");
  EXPECT_FALSE(empty.Message);

  // Neither form could be converted: one byte is too short to decode, and the message has no
  // LoRaWAN frame to encode. Both calls succeed only because each returns early when its target is
  // already present.
  ActivationChallengeResponse kept{.Payload = Bytes{1},
                                   .Message = wire::Owned<protocol::Message>(protocol::Message{})};
  EXPECT_FALSE(kept.UnmarshalPayload());
  EXPECT_FALSE(kept.MarshalPayload());
  EXPECT_EQ(*kept.Payload, Bytes{1});

  ActivationChallengeResponse no_frame{.Message =
                                           wire::Owned<protocol::Message>(protocol::Message{})};
  EXPECT_EQ(no_frame.MarshalPayload().Text(), "No LoRaWAN message to marshal");
  EXPECT_FALSE(no_frame.Payload);

  ActivationChallengeResponse no_payload{.Message =
                                             wire::Owned<protocol::Message>(protocol::Message{})};
  // Gets past the missing-frame error above, but the new frame has no MACPayload, so encoding
  // fails one step later.
  no_payload.Message->InitLoRaWAN();
  EXPECT_EQ(no_payload.MarshalPayload().Text(), "lorawan: MACPayload should not be nil");

  // Bytes to frame and back give the same bytes.
  ActivationChallengeRequest round{.Payload = kDataUplink};
  ASSERT_FALSE(round.UnmarshalPayload());
  // MarshalPayload fills only an absent payload. Without this reset the original bytes would stay
  // and the comparison would pass without any encoding.
  round.Payload.reset();
  ASSERT_FALSE(round.MarshalPayload());
  EXPECT_EQ(*round.Payload, kDataUplink);
}

TEST_F(BrokerTest, EUIsAndResponseTemplate) {
  const core::AppEUI app{{1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(GetAppEUI(static_cast<const UplinkMessage*>(nullptr)), core::AppEUI{});
  UplinkMessage uplink;
  EXPECT_EQ(GetAppEUI(&uplink), core::AppEUI{});

  // The message carries no EUIs and an empty AppID, to show how InitResponseTemplate treats each
  // in a template that already exists.
  DeduplicatedUplinkMessage m{.AppID = "", .DevID = "dev"};
  // Leftovers in the template, each either kept or replaced by the call below.
  m.ResponseTemplate.emplace().AppEUI = app;
  m.ResponseTemplate->AppID = "old";
  m.ResponseTemplate->DownlinkOption.emplace();
  m.ResponseTemplate->Message.emplace().InitLoRaWAN();
  DownlinkMessage& t = m.InitResponseTemplate();
  EXPECT_EQ(&t, m.ResponseTemplate.get());
  // Message was replaced by a new one, so the LoRaWAN frame set above is gone.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(t.Message->Protocol));
  EXPECT_TRUE(t.DownlinkOption);
  // The message's own AppEUI is absent, so the template's is kept. The IDs are copied
  // unconditionally, and the empty AppID overwrites "old".
  EXPECT_EQ(t.AppEUI, app);
  EXPECT_EQ(t.AppID, "");
  EXPECT_EQ(t.DevID, "dev");
}

// Each error names the first check that fails, so the expected texts also fix the order of the
// checks.
TEST_F(BrokerTest, Validation) {
  const std::string wrong_format =
      "has wrong format. IDs can contain lowercase letters, numbers, dashes and underscores and "
      "should have a maximum length of 36";
  const protocol::TxConfiguration valid_tx{
      .Protocol = protocol::TxConfiguration_LoRaWAN{
          .LoRaWAN = lw::TxConfiguration{.DataRate = "SF7BW125", .CodingRate = "4/5"}}};
  const DownlinkOption valid_option{
      .Identifier = "i", .GatewayID = "g", .ProtocolConfiguration = valid_tx};
  // The template made here has an empty Message and no DownlinkOption. Both are invalid, and the
  // "template" row shows that the missing option is reported first.
  DeduplicatedUplinkMessage with_template{
      .AppID = "app", .DevID = "dev", .ProtocolMetadata = LoRaWANMetadata(ValidMetadata())};
  with_template.InitResponseTemplate();
  struct Row {
    std::string name;
    Error got;
    std::string want;
  };
  // Rows mostly get past one check to reach the next: a default uplink fails on its protocol
  // metadata, one with valid metadata on the gateway's ID. The downlink checks DevID before AppID,
  // the deduplicated uplink the other way round. "H h" passes because HandlerID need only be
  // non-empty, while 37 letters is one over the limit for AppID. The deduplicated activation
  // passes without IDs, gateway metadata or activation metadata.
  const Row rows[] = {
      {"option ids", DownlinkOption{}.Validate(), "Identifier not valid: can not be empty"},
      {"option envelope",
       DownlinkOption{.Identifier = "i", .GatewayID = "g"}.Validate(),
       "Invalid ProtocolConfiguration: Protocol not valid: can not be empty"},
      {"option data rate",
       DownlinkOption{.Identifier = "i",
                      .GatewayID = "g",
                      .ProtocolConfiguration = {.Protocol = protocol::TxConfiguration_LoRaWAN{}}}
           .Validate(),
       "Invalid ProtocolConfiguration: DataRate not valid: can not be empty"},
      {"option valid", valid_option.Validate(), ""},
      {"uplink metadata",
       UplinkMessage{}.Validate(),
       "Invalid ProtocolMetadata: Protocol not valid: can not be empty"},
      {"uplink gateway",
       UplinkMessage{.ProtocolMetadata = LoRaWANMetadata(ValidMetadata())}.Validate(),
       "Invalid GatewayMetadata: GatewayID not valid: can not be empty"},
      {"uplink coding rate",
       UplinkMessage{.ProtocolMetadata = LoRaWANMetadata(lw::Metadata{.DataRate = "SF7BW125"})}
           .Validate(),
       "Invalid ProtocolMetadata: Protocol not valid: LoRaWAN not valid: CodingRate not valid: can "
       "not be empty"},
      {"downlink ids", DownlinkMessage{}.Validate(), "DevID not valid: can not be empty"},
      {"downlink format",
       DownlinkMessage{.DevID = "Dev"}.Validate(),
       "DevID not valid: " + wrong_format},
      {"downlink option",
       DownlinkMessage{.AppID = "app", .DevID = "dev"}.Validate(),
       "DownlinkOption not valid: can not be empty"},
      {"downlink message",
       DownlinkMessage{.Message = wire::Owned<protocol::Message>(protocol::Message{}),
                       .AppID = "app",
                       .DevID = "dev",
                       .DownlinkOption = wire::Owned<DownlinkOption>(valid_option)}
           .Validate(),
       "Message not valid: Protocol not valid: can not be empty"},
      {"template",
       with_template.Validate(),
       "ResponseTemplate not valid: DownlinkOption not valid: can not be empty"},
      {"dedup ids", DeduplicatedUplinkMessage{}.Validate(), "AppID not valid: can not be empty"},
      {"activation metadata",
       DeviceActivationRequest{.ProtocolMetadata = LoRaWANMetadata(ValidMetadata()),
                               .GatewayMetadata = {.GatewayID = "g"}}
           .Validate(),
       "ActivationMetadata not valid: can not be empty"},
      {"dedup activation",
       DeduplicatedDeviceActivationRequest{.ProtocolMetadata = LoRaWANMetadata(ValidMetadata())}
           .Validate(),
       ""},
      {"challenge", ActivationChallengeRequest{}.Validate(), ""},
      {"handler id",
       ApplicationHandlerRegistration{.AppID = "app", .HandlerID = "H h"}.Validate(),
       ""},
      {"handler empty",
       ApplicationHandlerRegistration{.AppID = "app"}.Validate(),
       "HandlerID not valid: can not be empty"},
      {"app id long",
       ApplicationHandlerRegistration{.AppID = std::string(37, 'a'), .HandlerID = "h"}.Validate(),
       "AppID not valid: " + wrong_format},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A valid message yields an Error that tests false, mapped here to the empty text that such
    // rows expect.
    EXPECT_EQ(row.got ? row.got.Text() : "", row.want);
  }
  // A wrapped failure keeps the inner error as its cause.
  const Error wrapped = UplinkMessage{}.Validate();
  // Cause drops just the outer "Invalid ProtocolMetadata: " and leaves the inner text whole.
  EXPECT_EQ(wrapped.Cause().Text(), "Protocol not valid: can not be empty");
}

}  // namespace
}  // namespace trevalon::api::broker
