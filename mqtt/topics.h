// The MQTT topic scheme of the application traffic: device topics
// (<AppID>/devices/<DevID>/<type>[/<field>]) and application topics (<AppID>/<type>/<field>), their
// text forms and their parsers. An empty ID stands for any application or device ("+").
#pragma once

#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::mqtt {

using DeviceTopicType = std::string;
using ApplicationTopicType = std::string;

inline constexpr std::string_view kDeviceEvents = "events";
inline constexpr std::string_view kDeviceUplink = "up";
inline constexpr std::string_view kDeviceDownlink = "down";
inline constexpr std::string_view kAppEvents = "events";
// The event type of a subscription to every event, of one level or more.
inline constexpr std::string_view kAnyEvent = "#";

struct DeviceTopic {
  std::string AppID;
  std::string DevID;
  DeviceTopicType Type;
  // For "up" a payload field's path (empty: the whole message); for "events" the event type
  // (empty: any one-level event); never written for "down".
  std::string Field;

  std::string String() const;
  friend bool operator==(const DeviceTopic&, const DeviceTopic&) = default;
};

struct ApplicationTopic {
  std::string AppID;
  ApplicationTopicType Type;
  std::string Field;  // the event type; empty: any event ("#")

  std::string String() const;
  friend bool operator==(const ApplicationTopic&, const ApplicationTopic&) = default;
};

// Both fail with "Invalid topic format" for a topic outside the scheme.
[[nodiscard]] Result<DeviceTopic> ParseDeviceTopic(std::string_view topic);
[[nodiscard]] Result<ApplicationTopic> ParseApplicationTopic(std::string_view topic);

// The IDs a topic is built from: empty, or valid IDs. Anything else (an ID holding "+", "#" or
// "/") would make a topic that reaches other devices' traffic: "AppID not valid: has wrong
// format. ..." or the same for "DevID".
[[nodiscard]] Error CheckTopicIDs(std::string_view app_id, std::string_view dev_id = {});

// The event types a topic is built from: empty (any event), kAnyEvent, or levels separated by "/",
// none of them empty or holding "+", "#" or NUL. Anything else would make a filter that the broker
// answers by dropping the connection: "EventType not valid: \"x#y\" is not a topic level: ...".
[[nodiscard]] Error CheckEventType(std::string_view event);

// Whether a topic filter (with "+" and "#") matches a topic.
bool TopicMatches(std::string_view filter, std::string_view topic);

}  // namespace trevalon::mqtt
