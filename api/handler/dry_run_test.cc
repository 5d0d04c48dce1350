/*
 * Checks the dry-run messages against exact wire bytes, error texts, comparison texts and printed
 * forms, so a changed field number, field order or wording fails here. Expected bytes are hex,
 * with spaces only to group them. The fixture starts the package before each test, because
 * decoding errors are compared with values set at start-up. Some checks decode several inputs into
 * one object, and Unmarshal merges into what it already holds.
 */
#include "api/handler/dry_run.h"

#include <gtest/gtest.h>

#include "api/handler/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::handler {
namespace {

using core::testkit::HexBytes;

// Starts the handler package for every test; after the first call in a process Init() does
// nothing.
class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

// Encodes a message and also checks that Size() equals the number of bytes Marshal() wrote.
template <class M>
std::vector<std::uint8_t> Bytes(const M& m) {
  auto bytes = m.Marshal();
  EXPECT_TRUE(bytes.ok());
  EXPECT_EQ(m.Size(), bytes->size());
  return *bytes;
}

TEST_F(DryRunTest, Encodings) {
  // A key is the field number times 8 plus the wire type, so 0x12 is field 2 with wire type 2,
  // here with length 0. The embedded App is written even when empty; a zero port and empty strings
  // or lists leave no bytes.
  EXPECT_EQ(Bytes(DryUplinkMessage()), HexBytes("1200"));
  EXPECT_EQ(Bytes(DryDownlinkMessage()), HexBytes("1A00"));
  EXPECT_EQ(DryUplinkMessage().Size(), 2U);
  EXPECT_EQ(Bytes(SimulatedUplinkMessage()), HexBytes(""));
  EXPECT_EQ(Bytes(LogEntry()), HexBytes(""));
  EXPECT_EQ(Bytes(DryUplinkResult()), HexBytes(""));
  EXPECT_EQ(Bytes(DryDownlinkResult()), HexBytes(""));

  DryDownlinkMessage down;
  down.Port = 300;
  // 300 is 2 * 128 + 44, and a varint puts the low seven bits first: 44 + 128 = 0xAC, then 02.
  EXPECT_EQ(Bytes(down), HexBytes("1A00 20AC02"));
  down.Payload = {1, 2};
  down.Fields = R"({"a":1})";
  down.App.AppID = "a";
  down.App.PayloadFormat = "custom";
  // App's length 0x0B covers 3 bytes of AppID and 8 of PayloadFormat. Fields go out by number,
  // whatever order they were set in.
  EXPECT_EQ(Bytes(down),
            HexBytes("0A020102 1207 7B2261223A317D 1A0B 0A0161 3206 637573746F6D 20AC02"));
  DryUplinkMessage up;
  up.Port = 300;
  EXPECT_EQ(Bytes(up), HexBytes("1200 18AC02"));
  SimulatedUplinkMessage sim{.AppID = "app1", .DevID = "dev1", .Payload = {7}, .Port = 1};
  EXPECT_EQ(Bytes(sim), HexBytes("0A04 61707031 1204 64657631 1A01 07 2001"));

  LogEntry entry;
  // Inside a list an empty string is written as 12 00; dropping it would shorten the list on
  // decoding.
  entry.Fields = {"", "a"};
  EXPECT_EQ(Bytes(entry), HexBytes("1200 120161"));
  LogEntry back;
  ASSERT_FALSE(back.Unmarshal(HexBytes("1200 120161")));
  EXPECT_EQ(back.Fields, (std::vector<std::string>{"", "a"}));

  DryUplinkResult result;
  result.Valid = true;
  EXPECT_EQ(Bytes(result), HexBytes("1801"));
  DryDownlinkResult logs;
  logs.Logs.resize(1);
  EXPECT_EQ(Bytes(logs), HexBytes("1200"));
  DryDownlinkResult logs_back;
  ASSERT_FALSE(logs_back.Unmarshal(HexBytes("1200")));
  ASSERT_EQ(logs_back.Logs.size(), 1U);
  EXPECT_TRUE(logs_back.Logs[0].Equal(LogEntry()));
}

TEST_F(DryRunTest, Decoding) {
  DryUplinkResult result;
  ASSERT_FALSE(result.Unmarshal(HexBytes("1802")));
  EXPECT_TRUE(result.Valid) << "any non-zero varint";
  DryUplinkMessage up;
  // FFFFFFFF1F sets bits 0 to 32, and the cut to 32 bits leaves all ones. The next input,
  // 8180808010, is 2^32 + 1, which leaves 1.
  ASSERT_FALSE(up.Unmarshal(HexBytes("18 FFFFFFFF1F")));
  EXPECT_EQ(up.Port, 0xFFFFFFFFU) << "the low 32 bits of a longer varint";
  ASSERT_FALSE(up.Unmarshal(HexBytes("18 8180808010")));
  EXPECT_EQ(up.Port, 1U);
  // A second App merges into the application already there.
  ASSERT_FALSE(up.Unmarshal(HexBytes("1203 0A0161 1205 3203 616263")));
  EXPECT_EQ(up.App.AppID, "a");
  EXPECT_EQ(up.App.PayloadFormat, "abc");

  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // Tag 04 also has field number 0, but its wire type 4 is reported before the illegal tag. The
  // overlong key is ten bytes that all ask for another one, and it counts as overflow, not as an
  // early end of input. An error inside App names Application and gets no prefix from the outer
  // message.
  const Row rows[] = {
      {"illegal tag", "00", "proto: DryUplinkMessage: illegal tag 0 (wire type 0)"},
      {"port of wire type 2", "1A", "proto: wrong wireType = 2 for field Port"},
      {"app as a varint", "1001", "proto: wrong wireType = 0 for field App"},
      {"payload as a varint", "0801", "proto: wrong wireType = 0 for field Payload"},
      {"end group", "04", "proto: DryUplinkMessage: wiretype end group for non-group"},
      {"overlong varint", "18 FFFFFFFFFFFFFFFFFFFF 01", "proto: integer overflow"},
      {"overlong key", "FFFFFFFFFFFFFFFFFFFF", "proto: integer overflow"},
      {"app's own error", "1201 00", "proto: Application: illegal tag 0 (wire type 0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DryUplinkMessage m;
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  LogEntry entry;
  EXPECT_EQ(entry.Unmarshal(HexBytes("0C")).Text(),
            "proto: LogEntry: wiretype end group for non-group");
  EXPECT_EQ(entry.Unmarshal(HexBytes("0A05 616263")), ErrUnexpectedEOF());
  EXPECT_EQ(entry.Unmarshal(HexBytes("1001")).Text(), "proto: wrong wireType = 0 for field Fields");
  EXPECT_EQ(entry.Unmarshal(HexBytes("0801")).Text(),
            "proto: wrong wireType = 0 for field Function");
  EXPECT_EQ(result.Unmarshal(HexBytes("1A00")).Text(), "proto: wrong wireType = 2 for field Valid");
  EXPECT_EQ(result.Unmarshal(HexBytes("2001")).Text(), "proto: wrong wireType = 0 for field Logs");
  // The earlier inputs added nothing to Logs, so the count of 1 below comes from this input.
  EXPECT_EQ(result.Unmarshal(HexBytes("2201 00")).Text(),
            "proto: LogEntry: illegal tag 0 (wire type 0)");
  EXPECT_EQ(result.Logs.size(), 1U) << "the failing entry stays in the list";
  DryDownlinkMessage down;
  EXPECT_EQ(down.Unmarshal(HexBytes("1001")).Text(), "proto: wrong wireType = 0 for field Fields");
  EXPECT_EQ(down.Unmarshal(HexBytes("04")).Text(),
            "proto: DryDownlinkMessage: wiretype end group for non-group");
  SimulatedUplinkMessage sim;
  EXPECT_EQ(sim.Unmarshal(HexBytes("1001")).Text(), "proto: wrong wireType = 0 for field DevID");
  EXPECT_EQ(sim.Unmarshal(HexBytes("00")).Text(),
            "proto: SimulatedUplinkMessage: illegal tag 0 (wire type 0)");
  DryDownlinkResult down_result;
  EXPECT_EQ(down_result.Unmarshal(HexBytes("02")).Text(),
            "proto: DryDownlinkResult: illegal tag 0 (wire type 2)");
  // Nine FF bytes and 01 set all 64 bits, which is -1 as a signed length. The varint fits in ten
  // bytes, so this is a negative length and not an overflow.
  EXPECT_EQ(down_result.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthHandler);
}

TEST_F(DryRunTest, Comparison) {
  DryUplinkMessage a, b;
  b.Payload = {};
  EXPECT_TRUE(a.Equal(b)) << "a missing and an empty payload are equal";
  b.App.PayloadFormat = "custom";
  EXPECT_FALSE(a.Equal(b));
  // The nested application shows as bare values separated by spaces, with PayloadFormat second,
  // whereas String() prints it sixth.
  EXPECT_EQ(a.VerboseEqual(b).Text(), "App this({      }) Not Equal that({ custom     })");
  a.App.AppID = "app";
  a.App.Decoder = "d";
  b.App = a.App;
  b.Port = 1;
  // Payload and Port both differ now. Only the first difference in field order is reported, so
  // Port shows up once Payload matches.
  a.Payload = {1};
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Payload this([1]) Not Equal that([])");
  a.Payload.clear();
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Port this(0) Not Equal that(1)");

  DryUplinkResult x, y;
  // Counts are compared before entries, so the differing Function of entry 0 goes unmentioned
  // while the lists hold 1 and 2 entries.
  x.Logs.resize(1);
  y.Logs.resize(2);
  y.Logs[0].Function = "ignored";
  EXPECT_EQ(x.VerboseEqual(y).Text(), "Logs this(1) Not Equal that(2)");
  x.Logs.resize(2);
  x.Logs[1].Fields = {"a"};
  EXPECT_EQ(x.VerboseEqual(y).Text(),
            "Logs this[0](&LogEntry{Function:,Fields:[],}) Not Equal "
            "that[0](&LogEntry{Function:ignored,Fields:[],})");
  // Valid comes before Logs in field order, so it hides the differences in the entries.
  x.Valid = true;
  EXPECT_EQ(x.VerboseEqual(y).Text(), "Valid this(true) Not Equal that(false)");

  LogEntry e, f;
  e.Fields = {"a", "b"};
  f.Fields = {"a"};
  EXPECT_EQ(e.VerboseEqual(f).Text(), "Fields this(2) Not Equal that(1)");
  f.Fields = {"a", "c"};
  EXPECT_EQ(e.VerboseEqual(f).Text(), "Fields this[1](b) Not Equal that[1](c)");
  const LogEntry* none = nullptr;
  // A null of the message's type and a bare nullptr give different texts. A null left side needs
  // the free function, since no member can be called on it.
  EXPECT_EQ(e.VerboseEqual(none).Text(), "that is type *LogEntry but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(none, &e).Text(),
            "that is type *LogEntry but is not nil && this == nil");
  EXPECT_EQ(e.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  SimulatedUplinkMessage s, t;
  t.DevID = "d";
  EXPECT_EQ(s.VerboseEqual(t).Text(), "DevID this() Not Equal that(d)");
  DryDownlinkMessage d1, d2;
  d2.Fields = "{}";
  EXPECT_EQ(d1.VerboseEqual(d2).Text(), "Fields this() Not Equal that({})");
}

TEST_F(DryRunTest, TextForm) {
  LogEntry entry{.Function = "decoder", .Fields = {"x", "y"}};
  EXPECT_EQ(entry.String(), "&LogEntry{Function:decoder,Fields:[x y],}");
  DryDownlinkResult down;
  down.Payload = {1, 2};
  EXPECT_EQ(down.String(), "&DryDownlinkResult{Payload:[1 2],Logs:[],}");
  down.Logs = {entry, LogEntry()};
  // List entries are joined by a space and keep their ampersand; an embedded App prints without
  // one.
  EXPECT_EQ(down.String(),
            "&DryDownlinkResult{Payload:[1 2],Logs:[&LogEntry{Function:decoder,Fields:[x y],} "
            "&LogEntry{Function:,Fields:[],}],}");
  DryUplinkMessage up;
  up.App.AppID = "a";
  up.Port = 2;
  EXPECT_EQ(up.String(),
            "&DryUplinkMessage{Payload:[],App:Application{AppID:a,Decoder:,Converter:,Validator:,"
            "Encoder:,PayloadFormat:,RegisterOnJoinAccessKey:,},Port:2,}");
  EXPECT_EQ(DryDownlinkMessage().String(),
            "&DryDownlinkMessage{Payload:[],Fields:,App:Application{AppID:,Decoder:,Converter:,"
            "Validator:,Encoder:,PayloadFormat:,RegisterOnJoinAccessKey:,},Port:0,}");
  EXPECT_EQ(DryUplinkResult().String(),
            "&DryUplinkResult{Payload:[],Fields:,Valid:false,Logs:[],}");
  EXPECT_EQ(SimulatedUplinkMessage().String(),
            "&SimulatedUplinkMessage{AppID:,DevID:,Payload:[],Port:0,}");
  EXPECT_EQ(wire::String<LogEntry>(nullptr), "nil");
}

TEST_F(DryRunTest, ValidateSimulatedUplink) {
  struct Row {
    const char* name;
    SimulatedUplinkMessage message;
    const char* text;
  };
  // Both IDs are wrong in the first row, yet only AppID is reported. The capital D is what breaks
  // the format of test_Dev. Success is an error with empty text.
  const Row rows[] = {
      {"empty AppID first",
       {.AppID = "", .DevID = "test_Dev"},
       "AppID not valid: can not be empty"},
      {"malformed DevID",
       {.AppID = "app1", .DevID = "test_Dev"},
       "DevID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes and "
       "underscores and should have a maximum length of 36"},
      {"empty DevID",
       {.AppID = "app1", .DevID = "", .Payload = {1}, .Port = 1},
       "DevID not valid: can not be empty"},
      {"valid without payload and port", {.AppID = "app1", .DevID = "dev1"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.message.Validate().Text(), row.text);
  }
}

TEST_F(DryRunTest, Getters) {
  const DryDownlinkMessage* none = nullptr;
  EXPECT_TRUE(GetApp(none).Equal(Application()));
  EXPECT_EQ(GetPort(none), 0U);
  EXPECT_TRUE(GetPayload(none).empty());
  // The cast picks the overload: several messages have a getter of this name, and a bare nullptr
  // would not say which is meant.
  EXPECT_FALSE(GetValid(static_cast<const DryUplinkResult*>(nullptr)));
  EXPECT_TRUE(GetLogs(static_cast<const DryDownlinkResult*>(nullptr)).empty());
  EXPECT_TRUE(GetFields(static_cast<const LogEntry*>(nullptr)).empty());
  DryUplinkMessage up;
  up.App.AppID = "a";
  Application copy = GetApp(&up);
  copy.AppID = "b";
  EXPECT_EQ(up.App.AppID, "a") << "GetApp returns a copy";
  EXPECT_EQ(GetDevID(static_cast<const SimulatedUplinkMessage*>(nullptr)), "");
}

}  // namespace
}  // namespace trevalon::api::handler
