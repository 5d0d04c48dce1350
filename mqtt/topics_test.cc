/*
 * Pins down the topic scheme from both sides: topic values written as text, text parsed back into
 * values, and the checks on IDs and event types that guard topic building. Wildcard matching is
 * tested on its own, with plain strings. Apart from the application topic's text form, the tests
 * walk tables of rows, and SCOPED_TRACE puts the row's name or input into a failure message.
 */
#include "mqtt/topics.h"

#include <gtest/gtest.h>

namespace trevalon::mqtt {
namespace {

TEST(DeviceTopic, String) {
  struct Row {
    const char* name;
    DeviceTopic topic;
    const char* want;
  };
  // An empty field adds no level to an uplink topic but becomes "+" for events, since a bare
  // "events" topic would not match "events/create". The "down" row sets a field to show that it is
  // left out of the text.
  const Row rows[] = {
      {"whole uplink",
       {.AppID = "app1", .DevID = "dev1", .Type = "up", .Field = ""},
       "app1/devices/dev1/up"},
      {"one field of any device",
       {.AppID = "app1", .DevID = "", .Type = "up", .Field = "temperature"},
       "app1/devices/+/up/temperature"},
      {"any event of any device",
       {.AppID = "", .DevID = "", .Type = "events", .Field = ""},
       "+/devices/+/events/+"},
      {"two-level event",
       {.AppID = "app1", .DevID = "dev1", .Type = "events", .Field = "down/sent"},
       "app1/devices/dev1/events/down/sent"},
      {"down drops the field",
       {.AppID = "", .DevID = "", .Type = "down", .Field = "x"},
       "+/devices/+/down"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.topic.String(), row.want);
  }
}

TEST(ApplicationTopic, String) {
  // An empty application event becomes "#", which spans several levels, where a device topic would
  // write "+" for one level.
  EXPECT_EQ((ApplicationTopic{.AppID = "", .Type = "events", .Field = ""}).String(), "+/events/#");
  EXPECT_EQ((ApplicationTopic{.AppID = "app1", .Type = "events", .Field = "create"}).String(),
            "app1/events/create");
}

TEST(ParseDeviceTopic, TakesTheSchemeAndRefusesTheRest) {
  struct Row {
    const char* topic;
    bool ok;
    DeviceTopic want;
  };
  // In the first row "/temperature/" remains after the type, and trimming the slashes at both ends
  // leaves "temperature". The two long device IDs mark the length limit: 36 characters pass and 37
  // fail. The last row fails because a device ID must be followed by "/", so a topic that stops
  // after the ID has no type to read.
  const Row rows[] = {
      {"app1/devices/dev1/up/temperature/",
       true,
       {.AppID = "app1", .DevID = "dev1", .Type = "up", .Field = "temperature"}},
      {"+/devices/+/down", true, {.AppID = "", .DevID = "", .Type = "down", .Field = ""}},
      {"app1/devices/dev1/down/ignored",
       true,
       {.AppID = "app1", .DevID = "dev1", .Type = "down", .Field = ""}},
      {"app1/devices/dev1/events/down/sent",
       true,
       {.AppID = "app1", .DevID = "dev1", .Type = "events", .Field = "down/sent"}},
      {"App1/devices/dev1/up", false, {}},
      {"app1/devices/dev1/up/Temp", false, {}},
      {"app1/devices/dev1/other", false, {}},
      {"app1/devices/a#/up", false, {}},
      // The rest follows the type without a separator of its own.
      {"app1/devices/dev1/uptemp",
       true,
       {.AppID = "app1", .DevID = "dev1", .Type = "up", .Field = "temp"}},
      {"app1/devices/dev1/up/a-b", false, {}},
      {"a/devices/dev1/up", false, {}},
      {"app1/devices/d_1-2/events",
       true,
       {.AppID = "app1", .DevID = "d_1-2", .Type = "events", .Field = ""}},
      {"app1/devices/d__1/up", false, {}},
      {"app1/devices/0123456789abcdef0123456789abcdef0123/up",
       true,
       {.AppID = "app1",
        .DevID = "0123456789abcdef0123456789abcdef0123",
        .Type = "up",
        .Field = ""}},
      {"app1/devices/0123456789abcdef0123456789abcdef01234/up", false, {}},
      {"app1/device/dev1/up", false, {}},
      {"app1/devices/dev1", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.topic);
    auto got = ParseDeviceTopic(row.topic);
    // An assertion that ends the test, so a wrong outcome never goes on to read a value or an
    // error that the result does not hold.
    ASSERT_EQ(got.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(*got, row.want);
    } else {
      EXPECT_EQ(got.error().Text(), "Invalid topic format");
    }
  }
}

TEST(ParseApplicationTopic, TakesTheSchemeAndRefusesTheRest) {
  struct Row {
    const char* topic;
    bool ok;
    ApplicationTopic want;
  };
  // "+/events/#" keeps "#" as its field and "+/events" leaves the field empty, yet String writes
  // both as "+/events/#". The wildcard is accepted only as the whole remainder, so "/#/x" is
  // refused. A hyphen may appear in an event here, unlike in a device topic's field, but an
  // underscore may not.
  const Row rows[] = {
      {"+/events/#", true, {.AppID = "", .Type = "events", .Field = "#"}},
      {"app1/events", true, {.AppID = "app1", .Type = "events", .Field = ""}},
      {"app1/events/down/sent-x",
       true,
       {.AppID = "app1", .Type = "events", .Field = "down/sent-x"}},
      {"app1/events/Create", false, {}},
      {"app1/up", false, {}},
      {"app1/eventsx", true, {.AppID = "app1", .Type = "events", .Field = "x"}},
      {"app1/events/#/x", false, {}},
      {"app1/events/a_b", false, {}},
      {"+/events", true, {.AppID = "", .Type = "events", .Field = ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.topic);
    auto got = ParseApplicationTopic(row.topic);
    ASSERT_EQ(got.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(*got, row.want);
    } else {
      EXPECT_EQ(got.error().Text(), "Invalid topic format");
    }
  }
}

TEST(CheckTopicIDs, AllowsEmptyAndValidIDsOnly) {
  struct Row {
    const char* app;
    const char* dev;
    const char* want;  // empty: no error
  };
  const Row rows[] = {
      {"", "", ""},
      {"app1", "dev-1", ""},
      {"app+", "dev1", "AppID not valid: has wrong format"},
      {"app1", "#", "DevID not valid: has wrong format"},
      {"app1", "dev1/up", "DevID not valid: has wrong format"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.app) + " " + row.dev);
    Error err = CheckTopicIDs(row.app, row.dev);
    if (std::string_view(row.want).empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      // With position 0, rfind can match only at the start, so this is a prefix test and the rest
      // of the message may change freely.
      EXPECT_EQ(err.Text().rfind(row.want, 0), 0u) << err.Text();
    }
  }
}

TEST(CheckEventType, AllowsTopicLevelsOnly) {
  struct Row {
    // A std::string rather than a char pointer, because the row with an embedded NUL needs its
    // explicit length of 3; a pointer would end the text at "a".
    std::string event;
    bool ok;
  };
  // "#" passes only as the whole event type, so "a/#" fails. In "a/" the level after the slash is
  // empty, which fails just as the leading and doubled slashes do.
  const Row rows[] = {
      {"", true},
      {"#", true},
      {"create", true},
      {"down/sent", true},
      {"Up.Errors x", true},
      {"x#y", false},
      {"a+b", false},
      {"+", false},
      {"a/#", false},
      {"a/", false},
      {"/a", false},
      {"a//b", false},
      {std::string("a\0b", 3), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    Error err = CheckEventType(row.event);
    EXPECT_EQ(!err, row.ok) << err.Text();
    if (!row.ok) {
      EXPECT_EQ(err.Text().rfind("EventType not valid: \"", 0), 0u) << err.Text();
    }
  }
}

TEST(TopicMatches, FollowsTheWildcards) {
  struct Row {
    const char* filter;
    const char* topic;
    bool want;
  };
  // The ID "a" is refused by ParseDeviceTopic but works here, since matching compares levels
  // without checking IDs. "a/events/#" also matches its parent "a/events", while "+" takes exactly
  // one level and so misses "down/sent".
  const Row rows[] = {
      {"a/devices/+/up", "a/devices/d/up", true},
      {"a/devices/+/up", "a/devices/d/up/temp", false},
      {"a/devices/d/events/+", "a/devices/d/events/down/sent", false},
      {"a/events/#", "a/events/down/sent", true},
      {"a/events/#", "a/events", true},
      {"+/devices/+/up", "b/devices/d/up", true},
      {"a/devices/d/up", "a/devices/d/down", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.filter) + " " + row.topic);
    EXPECT_EQ(TopicMatches(row.filter, row.topic), row.want);
  }
}

}  // namespace
}  // namespace trevalon::mqtt
