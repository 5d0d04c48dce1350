/*
 * Checks device records from three sides: conversion to and from the handler's message, the JSON
 * form, and the binding to a manager. FullMessage supplies the filled record that many tests start
 * from, and ToProto turns records back into messages so that VerboseEqual can compare them. Tests
 * that compare a written last-seen time first fix the zone with ScopedTimeZone, because the writer
 * uses the process's local zone. An Error tests true when it holds a failure, so EXPECT_FALSE on a
 * call means that it succeeded. Wrong use of a record is expected to end the process, not to
 * return an error.
 */
#include "app-sdk/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "app-sdk/device_manager.h"

namespace trevalon::sdk {
namespace {

namespace lorawan = api::protocol::lorawan;
using std::chrono::nanoseconds;
using std::chrono::sys_time;

// Parses a hexadecimal text into one of the fixed-size core types. A text that does not parse
// marks the test as failed, with the text in the output, but the test goes on with whatever the
// value then holds.
template <class T>
T Hex(std::string_view text) {
  T value;
  EXPECT_FALSE(value.UnmarshalText(text)) << text;
  return value;
}

// Runs a test in a fixed time zone, given as a POSIX TZ text, and restores the zone after it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    // Kept apart from the text, because a TZ that is set but empty differs from one that is not
    // set.
    had_ = std::getenv("TZ") != nullptr;
    setenv("TZ", tz, 1);
    // The C library takes over a changed TZ reliably only after tzset, here and again in the
    // destructor.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string previous_;
  bool had_ = false;
};

// A handler message with every field set.
api::handler::Device FullMessage() {
  // Tests change their own copy to reach a special case, for example by clearing the LoRaWAN part
  // or zeroing LastSeen.
  api::handler::Device m;
  m.AppID = "source-app";
  m.DevID = "device-1";
  m.Description = "a test device";
  m.Latitude = 52.3676f;
  m.Longitude = 4.9041f;
  m.Altitude = -3;
  m.Attributes = {{"floor", "2"}, {"room", "b"}};
  auto& lw = m.Device.emplace<api::handler::Device_LoRaWANDevice>().LoRaWANDevice.emplace();
  lw.AppID = "source-app";
  lw.DevID = "device-1";
  lw.AppEUI = Hex<core::AppEUI>("70B3D57EF0000001");
  lw.DevEUI = Hex<core::DevEUI>("0004A30B001C0530");
  lw.DevAddr = Hex<core::DevAddr>("26011F2A");
  lw.NwkSKey = Hex<core::NwkSKey>("000102030405060708090A0B0C0D0E0F");
  lw.AppSKey = Hex<core::AppSKey>("101112131415161718191A1B1C1D1E1F");
  lw.AppKey = Hex<core::AppKey>("20E944A6F321D02E10EFCD020546FEFA");
  lw.FCntUp = 42;
  lw.FCntDown = 7;
  lw.DisableFCntCheck = true;
  lw.Uses32BitFCnt = true;
  lw.ActivationConstraints = "local,abp";
  // The client's records have no place for the used nonces; they are filled here so that the
  // ToProto test can show them being dropped.
  lw.UsedDevNonces = {Hex<core::DevNonce>("0102")};
  lw.UsedAppNonces = {Hex<core::AppNonce>("010203")};
  // Nanoseconds since 1970: 1,500,000,000 seconds are 2017-07-14T02:40:00Z, and the remaining
  // 123,456,789 are the fraction that the JSON test expects.
  lw.LastSeen = 1'500'000'000'123'456'789;
  return m;
}

TEST(DeviceFromProto, TakesEveryFieldOfTheMessageAndItsLoRaWANPart) {
  const auto m = FullMessage();
  const Device d = DeviceFromProto(m);
  // Conversion alone does not bind a record; HandlerDeviceManager::Get does that in a separate
  // step.
  EXPECT_TRUE(d.IsNew());
  EXPECT_EQ(d.AppID, "source-app");
  EXPECT_EQ(d.DevID, "device-1");
  EXPECT_EQ(d.Description, "a test device");
  // Exact comparison of floats works because both sides come from the same float literal and the
  // value is only copied.
  EXPECT_EQ(d.Latitude, 52.3676f);
  EXPECT_EQ(d.Longitude, 4.9041f);
  EXPECT_EQ(d.Altitude, -3);
  EXPECT_EQ(d.Attributes, m.Attributes);
  EXPECT_EQ(d.AppEUI.String(), "70B3D57EF0000001");
  EXPECT_EQ(d.DevEUI.String(), "0004A30B001C0530");
  // ASSERT and not EXPECT, since the lines below dereference these optionals.
  ASSERT_TRUE(d.DevAddr && d.NwkSKey && d.AppSKey && d.AppKey);
  EXPECT_EQ(d.DevAddr->String(), "26011F2A");
  EXPECT_EQ(d.NwkSKey->String(), "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(d.AppSKey->String(), "101112131415161718191A1B1C1D1E1F");
  EXPECT_EQ(d.AppKey->String(), "20E944A6F321D02E10EFCD020546FEFA");
  EXPECT_EQ(d.FCntUp, 42u);
  EXPECT_EQ(d.FCntDown, 7u);
  EXPECT_TRUE(d.DisableFCntCheck);
  EXPECT_TRUE(d.Uses32BitFCnt);
  EXPECT_EQ(d.ActivationConstraints, "local,abp");
  ASSERT_TRUE(d.LastSeen);
  EXPECT_EQ(d.LastSeen->time_since_epoch().count(), 1'500'000'000'123'456'789);

  const SparseDevice s = SparseDeviceFromProto(m);
  EXPECT_EQ(s.AppID, d.AppID);
  EXPECT_EQ(s.DevEUI, d.DevEUI);
  EXPECT_EQ(s.AppKey, d.AppKey);
  EXPECT_EQ(s.Attributes, d.Attributes);
}

TEST(DeviceFromProto, WithoutALoRaWANPartKeepsEUIsZeroAndKeysAbsent) {
  auto m = FullMessage();
  // Empties the variant, so GetLoRaWANDevice finds nothing while the message's own fields stay
  // filled.
  m.Device = std::monostate();
  const Device d = DeviceFromProto(m);
  EXPECT_EQ(d.AppID, "source-app");
  EXPECT_EQ(d.DevID, "device-1");
  EXPECT_EQ(d.Latitude, 52.3676f);
  EXPECT_EQ(d.Attributes, m.Attributes);
  EXPECT_TRUE(d.AppEUI.IsEmpty());
  EXPECT_TRUE(d.DevEUI.IsEmpty());
  EXPECT_FALSE(d.DevAddr || d.NwkSKey || d.AppSKey || d.AppKey);
  EXPECT_EQ(d.FCntUp, 0u);
  EXPECT_EQ(d.ActivationConstraints, "");
  EXPECT_FALSE(d.LastSeen) << "never seen";
}

// A message with a LoRaWAN part gives a present time even for zero. Absence is reserved for
// messages without that part, as the test before this one shows.
TEST(DeviceFromProto, ReadsALastSeenOfZeroAsTheStartOf1970) {
  auto m = FullMessage();
  std::get<api::handler::Device_LoRaWANDevice>(m.Device).LoRaWANDevice->LastSeen = 0;
  const Device d = DeviceFromProto(m);
  ASSERT_TRUE(d.LastSeen);
  EXPECT_EQ(d.LastSeen->time_since_epoch().count(), 0);
}

TEST(ToProto, WritesEverythingButTheLastSeenTimeAndTheUsedNonces) {
  const auto source = FullMessage();
  api::handler::Device written;
  ToProto(DeviceFromProto(source), written);

  // The expected message is the source minus the three fields that ToProto leaves alone. Since
  // "written" starts empty, those fields must still be empty in it.
  auto expected = source;
  auto& lw = *std::get<api::handler::Device_LoRaWANDevice>(expected.Device).LoRaWANDevice;
  lw.LastSeen = 0;
  lw.UsedDevNonces.clear();
  lw.UsedAppNonces.clear();
  // VerboseEqual returns an error describing the first difference, so false means that the
  // messages are equal.
  EXPECT_FALSE(written.VerboseEqual(expected)) << written.VerboseEqual(expected).Text();
}

// Optionals must pass through as they are: a zero address that is present may not turn into an
// absent one, nor absent keys into zero keys.
TEST(ToProto, KeepsAbsentValuesAbsentAndPresentZeroValuesPresent) {
  Device d;
  d.AppID = "app";
  d.DevID = "dev";
  d.DevAddr = core::DevAddr();  // present, although zero
  api::handler::Device m;
  ToProto(d, m);
  const lorawan::Device* lw = api::handler::GetLoRaWANDevice(&m);
  ASSERT_NE(lw, nullptr) << "the LoRaWAN part is made when the message has none";
  EXPECT_EQ(lw->AppID, "app");
  EXPECT_EQ(lw->DevID, "dev");
  ASSERT_TRUE(lw->DevAddr);
  EXPECT_TRUE(lw->DevAddr->IsEmpty());
  EXPECT_FALSE(lw->NwkSKey || lw->AppSKey || lw->AppKey);
}

// The sparse overload fills the IDs, EUIs and keys but not the counters, flags and constraints,
// which in a new message stay at their defaults even though the source had 42, true and
// "local,abp".
TEST(ToProto, OfASparseRecordWritesNoCounters) {
  const auto source = FullMessage();
  api::handler::Device m;
  ToProto(SparseDeviceFromProto(source), m);
  const lorawan::Device* lw = api::handler::GetLoRaWANDevice(&m);
  ASSERT_NE(lw, nullptr);
  EXPECT_EQ(lw->DevEUI.String(), "0004A30B001C0530");
  EXPECT_EQ(lw->FCntUp, 0u);
  EXPECT_FALSE(lw->DisableFCntCheck);
  EXPECT_EQ(lw->ActivationConstraints, "");
}

// The counters, flags, constraints and last-seen time are not part of a sparse record, so the new
// Device has their defaults. AsDevices does the same for a whole list and keeps its order.
TEST(SparseDevice, AsDeviceCopiesTheSparseFieldsIntoANewRecord) {
  const SparseDevice s = SparseDeviceFromProto(FullMessage());
  const Device d = s.AsDevice();
  EXPECT_TRUE(d.IsNew());
  EXPECT_EQ(d.AppID, s.AppID);
  EXPECT_EQ(d.DevAddr, s.DevAddr);
  EXPECT_EQ(d.Attributes, s.Attributes);
  EXPECT_EQ(d.FCntUp, 0u);
  EXPECT_FALSE(d.Uses32BitFCnt);
  EXPECT_EQ(d.ActivationConstraints, "");
  EXPECT_FALSE(d.LastSeen);

  SparseDevice second;
  second.DevID = "second";
  DeviceList list = {s, second};
  auto devices = AsDevices(list);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].DevID, "device-1");
  EXPECT_EQ(devices[1].DevID, "second");
  EXPECT_TRUE(AsDevices({}).empty());
}

TEST(AddActivationConstraint, AppendsANameThatIsNotListed) {
  struct Row {
    const char* constraints;
    const char* name;
    const char* result;
  };
  // Names match as whole list entries: "abpx" does not count as "abp". A name already listed is
  // not added again, wherever it stands. A trailing comma is kept and counts as an empty entry, so
  // "local," becomes "local,,abp".
  const Row rows[] = {
      {"", "abp", "abp"},
      {"abp", "abp", "abp"},
      {"local", "abp", "local,abp"},
      {"local,abp", "abp", "local,abp"},
      {"abp,local", "abp", "abp,local"},
      {"abpx", "abp", "abpx,abp"},
      {"local,", "abp", "local,,abp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.constraints);
    EXPECT_EQ(AddActivationConstraint(row.constraints, row.name), row.result);
  }
}

// Compares the whole text, so a changed key name, key order or number format fails here. UTC0
// makes the time end in "Z"; another zone would write an offset.
TEST(DeviceJSON, WritesEveryKeyInOrder) {
  ScopedTimeZone zone("UTC0");
  const Device d = DeviceFromProto(FullMessage());
  auto json = MarshalJSON(d);
  ASSERT_TRUE(json.ok()) << json.error().Text();
  EXPECT_EQ(*json,
            "{\"app_id\":\"source-app\",\"dev_id\":\"device-1\",\"app_eui\":\"70B3D57EF0000001\","
            "\"dev_eui\":\"0004A30B001C0530\",\"description\":\"a test device\","
            "\"dev_addr\":\"26011F2A\",\"nwk_s_key\":\"000102030405060708090A0B0C0D0E0F\","
            "\"app_s_key\":\"101112131415161718191A1B1C1D1E1F\","
            "\"app_key\":\"20E944A6F321D02E10EFCD020546FEFA\",\"latitude\":52.3676,"
            "\"longitude\":4.9041,\"altitude\":-3,\"attributes\":{\"floor\":\"2\",\"room\":\"b\"},"
            "\"f_cnt_up\":42,\"f_cnt_down\":7,\"disable_f_cnt_check\":true,"
            "\"uses32_bit_f_cnt\":true,\"activation_constraints\":\"local,abp\","
            "\"last_seen\":\"2017-07-14T02:40:00.123456789Z\"}");
}

// An absent last-seen time is written as the first instant of year 1, which the reader turns back
// into an absent one. The IDs and EUIs are written even when empty, unlike the description,
// address, keys, location and attributes.
TEST(DeviceJSON, LeavesOutEmptySparseFieldsButAlwaysWritesTheCounters) {
  ScopedTimeZone zone("UTC0");
  Device d;
  auto json = MarshalJSON(d);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json,
            "{\"app_id\":\"\",\"dev_id\":\"\",\"app_eui\":\"\",\"dev_eui\":\"\",\"f_cnt_up\":0,"
            "\"f_cnt_down\":0,\"disable_f_cnt_check\":false,\"uses32_bit_f_cnt\":false,"
            "\"activation_constraints\":\"\",\"last_seen\":\"0001-01-01T00:00:00Z\"}");

  SparseDevice s;
  s.DevID = "<dev>";
  // Present although zero, so its key is written with an empty text; an absent address would leave
  // the key out.
  s.DevAddr = core::DevAddr();
  auto sparse = MarshalJSON(s);
  ASSERT_TRUE(sparse.ok());
  EXPECT_EQ(*sparse,
            "{\"app_id\":\"\",\"dev_id\":\"\\u003cdev\\u003e\",\"app_eui\":\"\",\"dev_eui\":\"\","
            "\"dev_addr\":\"\"}");
}

TEST(DeviceJSON, WritesTheLastSeenTimeInTheLocalZone) {
  struct Row {
    const char* tz;
    std::int64_t ns;
    const char* text;
  };
  // POSIX zone texts count westward: "XYZ-2" lies two hours east of UTC and gives +02:00. In the
  // third row 1,000,000,000 seconds are 2001-09-09T01:46:40Z; five and a half hours earlier is
  // 20:16:40 on the day before. Trailing zeros of the fraction are dropped, and -1 checks that a
  // time before 1970 borrows from the second.
  const Row rows[] = {
      {"UTC0", 0, "1970-01-01T00:00:00Z"},
      {"XYZ-2", 0, "1970-01-01T02:00:00+02:00"},
      {"XYZ+5:30", 1'000'000'000'500'000'000, "2001-09-08T20:16:40.5-05:30"},
      {"UTC0", -1, "1969-12-31T23:59:59.999999999Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ScopedTimeZone zone(row.tz);
    Device d;
    d.LastSeen = sys_time<nanoseconds>(nanoseconds(row.ns));
    auto json = MarshalJSON(d);
    ASSERT_TRUE(json.ok());
    EXPECT_NE(json->find(std::string("\"last_seen\":\"") + row.text + "\""), std::string::npos)
        << *json;
    // Reading the text again must give the same instant whatever offset it was written with.
    Device back;
    ASSERT_FALSE(UnmarshalJSON(*json, back));
    EXPECT_EQ(back.LastSeen, d.LastSeen);
  }
}

TEST(DeviceJSON, RefusesALocationThatIsNotANumber) {
  SparseDevice s;
  s.Latitude = std::numeric_limits<float>::quiet_NaN();
  auto json = MarshalJSON(s);
  ASSERT_FALSE(json.ok());
  EXPECT_EQ(json.error().Text(), "json: unsupported value: NaN");
  // Latitude is reset so that the infinite longitude is the only value left to refuse.
  s.Latitude = 0;
  s.Longitude = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(MarshalJSON(s).error().Text(), "json: unsupported value: -Inf");
}

TEST(DeviceJSON, ReadsBackWhatItWrites) {
  ScopedTimeZone zone("XYZ-1");
  const Device d = DeviceFromProto(FullMessage());
  auto json = MarshalJSON(d);
  ASSERT_TRUE(json.ok());
  Device back;
  ASSERT_FALSE(UnmarshalJSON(*json, back));
  // Both records are compared as messages. ToProto leaves out the last-seen time, so that is
  // compared on its own below.
  api::handler::Device a, b;
  ToProto(d, a);
  ToProto(back, b);
  EXPECT_FALSE(a.VerboseEqual(b)) << a.VerboseEqual(b).Text();
  EXPECT_EQ(back.LastSeen, d.LastSeen);
  EXPECT_TRUE(back.IsNew());
}

// Reading updates a record in place: absent keys leave their fields alone and unknown keys are
// skipped. Null leaves a plain string as it was but clears an optional, so the description
// survives and the address does not.
TEST(DeviceJSON, ReadingKeepsWhatTheTextDoesNotSet) {
  Device d;
  d.Description = "kept";
  d.AppKey = Hex<core::AppKey>("20E944A6F321D02E10EFCD020546FEFA");
  d.DevAddr = Hex<core::DevAddr>("26011F2A");
  ASSERT_FALSE(UnmarshalJSON(
      R"({"dev_id":"d","description":null,"dev_addr":null,"unknown":[1,2],"f_cnt_up":9})", d));
  EXPECT_EQ(d.DevID, "d");
  EXPECT_EQ(d.Description, "kept");
  EXPECT_TRUE(d.AppKey);
  EXPECT_FALSE(d.DevAddr) << "null clears an optional value";
  EXPECT_EQ(d.FCntUp, 9u);
}

TEST(DeviceJSON, ReportsValuesOfTheWrongKind) {
  struct Row {
    const char* json;
    const char* text;
  };
  // The number rows sit just outside their types: 1.5 is not whole, -1 is below an unsigned range,
  // and 4294967296 is one more than the largest uint32. A text that is not hexadecimal gives the
  // parser's own error instead of a JSON kind error.
  const Row rows[] = {
      {R"({"app_eui":"0x12"})", "Invalid input: 0x12 is not hex"},
      {R"({"app_eui":12})", "json: cannot unmarshal number into value of type AppEUI"},
      {R"({"dev_id":12})", "json: cannot unmarshal number into value of type string"},
      {R"({"altitude":1.5})", "json: cannot unmarshal number into value of type int32"},
      {R"({"f_cnt_up":-1})", "json: cannot unmarshal number into value of type uint32"},
      {R"({"f_cnt_up":4294967296})", "json: cannot unmarshal number into value of type uint32"},
      {R"({"uses32_bit_f_cnt":"yes"})", "json: cannot unmarshal string into value of type bool"},
      {R"({"last_seen":"yesterday"})",
       "parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\""},
      {R"([1])", "json: cannot unmarshal array into value of type Device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    Device d;
    auto err = UnmarshalJSON(row.json, d);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), row.text);
  }
  Device d;
  // Text that is not complete JSON must fail too; its wording is left open.
  EXPECT_TRUE(UnmarshalJSON("{", d));
}

TEST(DeviceJSON, ReadsTheLastSeenTimeAsRFC3339) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> ns;  // absent: never seen
    const char* error;
  };
  // The first row is 02:40:00.5 in UTC, half a second past 1,500,000,000. The second and third are
  // the same instant, so "never seen" is recognised by time and not by spelling. 2018 has no 29
  // February. The year 1500 is a valid date, but signed 64-bit nanoseconds around 1970 reach back
  // only to 1677.
  const Row rows[] = {
      {"2017-07-14T04:40:00.5+02:00", 1'500'000'000'500'000'000, ""},
      {"0001-01-01T00:00:00Z", std::nullopt, ""},
      {"0001-01-01T01:00:00+01:00", std::nullopt, ""},
      {"2018-02-29T11:34:21Z",
       0,
       "parsing time \"2018-02-29T11:34:21Z\" as \"2006-01-02T15:04:05Z07:00\""},
      {"", 0, "parsing time \"\" as \"2006-01-02T15:04:05Z07:00\""},
      {"1500-01-01T00:00:00Z", 0, "parsing time \"1500-01-01T00:00:00Z\": out of range"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Device d;
    // A starting value that no row produces, which tells a kept time from one that was overwritten
    // or cleared.
    d.LastSeen = sys_time<nanoseconds>(nanoseconds(1));
    auto err = UnmarshalJSON(std::string("{\"last_seen\":\"") + row.text + "\"}", d);
    // The text of an empty Error is "", so this line covers the successful rows as well.
    EXPECT_EQ(err.Text(), row.error);
    if (err) {
      EXPECT_EQ(d.LastSeen, sys_time<nanoseconds>(nanoseconds(1))) << "a failed read keeps it";
    } else if (row.ns) {
      EXPECT_EQ(d.LastSeen, sys_time<nanoseconds>(nanoseconds(*row.ns)));
    } else {
      EXPECT_FALSE(d.LastSeen);
    }
  }
}

// A manager of another implementation than the application client's.
class ForeignManager final : public DeviceManager {
 public:
  Error Delete(std::string_view) override { return Error(); }
  Result<Device> Get(std::string_view) override { return Device(); }
  Result<DeviceList> List(std::uint64_t, std::uint64_t) override { return DeviceList(); }
  // Records the ID and reports success, which lets a test see that Update reached the manager the
  // record is bound to.
  Error Set(Device& d) override {
    set_ids.push_back(d.DevID);
    return Error();
  }
  std::vector<std::string> set_ids;
};

// Binding is what ends the "new" state, and Update then goes through the bound manager's Set.
// Binding to a different manager is covered by the death test below.
TEST(Device, BindsToOneManagerOnly) {
  auto manager = std::make_shared<ForeignManager>();
  Device d;
  d.DevID = "dev";
  EXPECT_TRUE(d.IsNew());
  d.SetManager(manager);
  EXPECT_FALSE(d.IsNew());
  d.SetManager(manager);  // the same manager again changes nothing
  EXPECT_EQ(d.Manager(), manager);
  ASSERT_FALSE(d.Update());
  EXPECT_EQ(manager->set_ids, std::vector<std::string>{"dev"});
}

TEST(DeviceDeathTest, StopsOnWrongUseOfARecord) {
  auto manager = std::make_shared<ForeignManager>();
  SparseDevice sparse;
  sparse.DevID = "dev";
  Device fresh = sparse.AsDevice();
  // EXPECT_DEATH runs its statement in a child process, so the record here stays as it was for the
  // next check. The cast to void discards a result that may not be ignored.
  EXPECT_DEATH((void)fresh.Update(), "panic: vkl-sdk: you can not update new devices");
  EXPECT_DEATH((void)fresh.Delete(), "panic: vkl-sdk: you can not update new devices");
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)fresh.PersonalizeRandom(),
               "panic: vkl-sdk: you can not update new devices. Use the Get\\(\\) function to "
               "retrieve the device from the server first.");
  Device bound;
  bound.SetManager(manager);
  EXPECT_DEATH(bound.SetManager(std::make_shared<ForeignManager>()),
               "panic: vkl-sdk: you can not change the device manager");
  // The bound record passes the check for a missing manager, but a ForeignManager fails the cast
  // to HandlerDeviceManager, which gives this second message.
  EXPECT_DEATH((void)bound.Personalize(core::NwkSKey(), core::AppSKey()),
               "panic: vkl-sdk: you can only personalize devices on Vornakel");
}

}  // namespace
}  // namespace trevalon::sdk
