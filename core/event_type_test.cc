/*
 * Tests how an event name leads to its data record and how those records travel as JSON. Names are
 * checked against the variant index they select, and records are written, compared with the exact
 * expected text and read back. The last test joins both halves as a reader of events would: choose
 * the record by name, then fill it from JSON.
 */
#include "core/event_type.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon::core {
namespace {

TEST(EventType, SelectsTheRecordOfItsData) {
  struct Row {
    const char* name;
    int index;  // of the record in EventData, -1 for none
  };
  // The indexes follow the order of types in EventData: 0 error, 1 activation, 2 downlink.
  // Reordering the variant breaks these rows. The last few names are near misses: wrong case, only
  // the first part, a trailing slash.
  const Row rows[] = {
      {"up/errors", 0},
      {"activations", 1},
      {"activations/errors", 1},
      {"down/scheduled", 2},
      {"down/sent", 2},
      {"down/acks", 2},
      {"down/errors", 2},
      {"create", -1},
      {"update", -1},
      {"delete", -1},
      {"Down/acks", -1},
      {"up", -1},
      {"down/acks/", -1},
      {"", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto data = EventType(row.name).Data();
    if (row.index < 0) {
      EXPECT_FALSE(data);
      continue;
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(static_cast<int>(data->index()), row.index);
  }
  EXPECT_EQ(std::get<DownlinkEventData>(*EventType("down/acks").Data()), DownlinkEventData());
}

TEST(EventData, WritesGoldenObjects) {
  struct Row {
    const char* name;
    EventData data;
    const char* json;
  };
  ActivationEventData activation;
  activation.Error = "join failed";
  activation.Metadata.DataRate = "SF9BW125";
  DownlinkEventData downlink;
  // Bytes are written as base64, so 01 02 becomes "AQI=".
  downlink.Payload = {0x01, 0x02};
  downlink.Message = DownlinkMessage{"app", "dev", 1, false, "", std::nullopt, {}};
  downlink.GatewayID = "gw1";
  // The bit rate of 0 is missing from the expected text. The airtime is in nanoseconds: 41216000
  // is 41.216 ms.
  downlink.Config = DownlinkEventConfigInfo{"LORA", "SF7BW125", 0, 41216000, 3, 868100000, 14};
  const Row rows[] = {
      {"empty error", ErrorEventData(), "{}"},
      {"error", ErrorEventData{"no gateway"}, R"({"error":"no gateway"})"},
      {"empty activation",
       ActivationEventData(),
       R"({"app_eui":"","dev_eui":"","dev_addr":"","metadata":{"time":""}})"},
      {"activation",
       activation,
       R"({"error":"join failed","app_eui":"","dev_eui":"","dev_addr":"",)"
       R"("metadata":{"time":"","data_rate":"SF9BW125"}})"},
      {"empty downlink", DownlinkEventData(), "{}"},
      {"downlink",
       downlink,
       R"({"payload":"AQI=","message":{"app_id":"app","dev_id":"dev","port":1},)"
       R"("gateway_id":"gw1","config":{"modulation":"LORA","data_rate":"SF7BW125",)"
       R"("airtime":41216000,"counter":3,"frequency":868100000,"power":14}})"},
      {"empty config",
       DownlinkEventData{{}, {}, std::nullopt, "", DownlinkEventConfigInfo()},
       R"({"config":{}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto text = MarshalEventData(row.data);
    ASSERT_TRUE(text.ok()) << text.error().Text();
    EXPECT_EQ(*text, row.json);
    EventData back = row.data;
    // Resets the record inside the variant without changing its type, because UnmarshalEventData
    // relies on the type held. Starting from an empty record also means that a value lost in the
    // text cannot go unnoticed.
    std::visit([](auto& record) { record = std::decay_t<decltype(record)>(); }, back);
    ASSERT_FALSE(UnmarshalEventData(*text, back));
    EXPECT_EQ(back, row.data);
  }
}

TEST(EventData, ReadsAbsentRecordsAsAbsent) {
  DownlinkEventData d;
  // Both are made present first, so that null has to remove them.
  d.Message.emplace();
  d.Config.emplace();
  ASSERT_FALSE(d.UnmarshalJSON(R"({"message":null,"config":null,"payload":null})"));
  EXPECT_FALSE(d.Message);
  EXPECT_FALSE(d.Config);
  // A wrong type inside the config is reported with the inner record's name and key; a wrong type
  // for the whole text, as below, names just the outer record.
  EXPECT_EQ(d.UnmarshalJSON(R"({"config":{"power":"high"}})").Text(),
            "json: cannot unmarshal string into field DownlinkEventConfigInfo.power of type int64");
  EXPECT_EQ(d.UnmarshalJSON(R"("text")").Text(),
            "json: cannot unmarshal string into value of type DownlinkEventData");
}

TEST(DeviceEvent, CarriesTheDataRecordOfItsEvent) {
  // The name is given twice because Data is not derived from Event; keeping the two in step is up
  // to whoever builds the event.
  DeviceEvent event{"app", "dev", "up/errors", EventType("up/errors").Data()};
  ASSERT_TRUE(event.Data);
  ASSERT_FALSE(UnmarshalEventData(R"({"error":"decode failed"})", *event.Data));
  // std::get throws if another record is held, so this also checks that reading kept the kind.
  EXPECT_EQ(std::get<ErrorEventData>(*event.Data).Error, "decode failed");
  EXPECT_EQ(event.Event.String(), "up/errors");
}

}  // namespace
}  // namespace trevalon::core
