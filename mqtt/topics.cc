#include "mqtt/topics.h"

#include <re2/re2.h>

#include "api/validation.h"

namespace trevalon::mqtt {
namespace {

const RE2& DeviceTopicPattern() {
  static const RE2* const pattern = new RE2(
      R"(^([0-9a-z](?:[_-]?[0-9a-z]){1,35}|\+)/(devices)/([0-9a-z](?:[_-]?[0-9a-z]){1,35}|\+)/)"
      R"((events|up|down)([0-9a-z/]+)?$)");
  return *pattern;
}

const RE2& ApplicationTopicPattern() {
  static const RE2* const pattern =
      new RE2(R"(^([0-9a-z](?:[_-]?[0-9a-z]){1,35}|\+)/(events)([0-9a-z/-]+|/#)?$)");
  return *pattern;
}

std::string OrAny(const std::string& id) { return id.empty() ? "+" : id; }
std::string FromAny(const std::string& id) { return id == "+" ? "" : id; }

std::string TrimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

Error InvalidTopic() { return Error::New("Invalid topic format"); }

}  // namespace

std::string DeviceTopic::String() const {
  std::string field = Field;
  if (Type == kDeviceEvents && field.empty()) field = "+";
  std::string out = OrAny(AppID) + "/devices/" + OrAny(DevID) + "/" + Type;
  if ((Type == kDeviceUplink || Type == kDeviceEvents) && !field.empty()) out += "/" + field;
  return out;
}

std::string ApplicationTopic::String() const {
  std::string field = Field;
  if (Type == kAppEvents && field.empty()) field = "#";
  std::string out = OrAny(AppID) + "/" + Type;
  if (Type == kAppEvents) out += "/" + field;
  return out;
}

Result<DeviceTopic> ParseDeviceTopic(std::string_view topic) {
  std::string app, devices, dev, type, rest;
  if (!RE2::FullMatch(re2::StringPiece(topic.data(), topic.size()),
                      DeviceTopicPattern(),
                      &app,
                      &devices,
                      &dev,
                      &type,
                      &rest)) {
    return InvalidTopic();
  }
  DeviceTopic out{.AppID = FromAny(app), .DevID = FromAny(dev), .Type = type, .Field = {}};
  if (type == kDeviceUplink || type == kDeviceEvents) out.Field = TrimSlashes(rest);
  return out;
}

Result<ApplicationTopic> ParseApplicationTopic(std::string_view topic) {
  std::string app, type, rest;
  if (!RE2::FullMatch(re2::StringPiece(topic.data(), topic.size()),
                      ApplicationTopicPattern(),
                      &app,
                      &type,
                      &rest)) {
    return InvalidTopic();
  }
  return ApplicationTopic{.AppID = FromAny(app), .Type = type, .Field = TrimSlashes(rest)};
}

Error CheckTopicIDs(std::string_view app_id, std::string_view dev_id) {
  if (!app_id.empty() && !api::ValidID(app_id)) return api::NotEmptyAndValidID(app_id, "AppID");
  if (!dev_id.empty() && !api::ValidID(dev_id)) return api::NotEmptyAndValidID(dev_id, "DevID");
  return Error();
}

bool TopicMatches(std::string_view filter, std::string_view topic) {
  // Level by level: "+" takes one level, "#" the rest (also none, as "a/#" matches "a").
  while (true) {
    const std::size_t f_end = filter.find('/');
    const std::string_view f_level = filter.substr(0, f_end);
    if (f_level == "#") return true;
    const std::size_t t_end = topic.find('/');
    const std::string_view t_level = topic.substr(0, t_end);
    if (f_level != "+" && f_level != t_level) return false;
    if (f_end == std::string_view::npos || t_end == std::string_view::npos) {
      if (f_end == std::string_view::npos && t_end == std::string_view::npos) return true;
      // The topic ended: only a remaining "/#" matches.
      return t_end == std::string_view::npos && filter.substr(f_end + 1) == "#";
    }
    filter.remove_prefix(f_end + 1);
    topic.remove_prefix(t_end + 1);
  }
}

}  // namespace trevalon::mqtt
