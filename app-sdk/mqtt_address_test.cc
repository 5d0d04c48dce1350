/*
 * A single table of addresses goes through CleanMQTTAddress, and each row's result, URL or error,
 * is compared as exact text.
 */
#include "app-sdk/mqtt_address.h"

#include <gtest/gtest.h>

namespace trevalon::sdk {
namespace {

TEST(CleanMQTTAddress, MapsSchemesAndDefaultPorts) {
  struct Row {
    const char* address;
    const char* want;  // the URL, or the error text
    bool ok;
  };
  // With no scheme the port decides: "broker.example:8883" gives ssl and "broker.example:1883"
  // gives tcp. The upper-case MQTT row shows that the scheme's case does not matter and that user,
  // path and query are dropped.
  const Row rows[] = {
      {"mqtts://broker.example", "ssl://broker.example:8883", true},
      {"mqtt://broker.example", "tcp://broker.example:1883", true},
      {"mqtts://broker.example:8884", "ssl://broker.example:8884", true},
      {"mqtt://broker.example:1884", "tcp://broker.example:1884", true},
      {"broker.example", "ssl://broker.example:8883", true},
      {"broker.example:8883", "ssl://broker.example:8883", true},
      {"broker.example:1883", "tcp://broker.example:1883", true},
      {"MQTT://user:pw@broker.example:1/path?q", "tcp://broker.example:1", true},
      {"mqtt://[::1]:1883", "tcp://[::1]:1883", true},
      {"[2001:db8::1]", "ssl://[2001:db8::1]:8883", true},
      {"ws://broker.example", "vkl-sdk: unknown mqtt scheme: ws", false},
      {"mqtt://broker.example:port",
       R"(parse "mqtt://broker.example:port": invalid port ":port" after host)",
       false},
      {"mqtt://[::1", R"(parse "mqtt://[::1": missing ']' in host)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    auto got = CleanMQTTAddress(row.address);
    // A wrong outcome kind ends the test here, while a wrong text below lets the remaining rows
    // run.
    ASSERT_EQ(got.ok(), row.ok) << (got.ok() ? *got : got.error().Text());
    EXPECT_EQ(got.ok() ? *got : got.error().Text(), row.want);
  }
}

}  // namespace
}  // namespace trevalon::sdk
