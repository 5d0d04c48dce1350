#include "mqtt/topics.h"

#include "api/validation.h"
#include "shared-utils/log/log.h"
#include "utils/errors/errors.h"

namespace trevalon::mqtt {
namespace {

std::string OrAny(const std::string& id) { return id.empty() ? "+" : id; }

// One level of a topic that names an application or a device: an ID, or "+" for any ("" then).
bool TakeIDLevel(std::string_view& topic, std::string& id) {
  const std::size_t end = topic.find('/');
  if (end == std::string_view::npos) return false;
  const std::string_view level = topic.substr(0, end);
  if (level != "+" && !api::ValidID(level)) return false;
  id = level == "+" ? std::string() : std::string(level);
  topic.remove_prefix(end + 1);
  return true;
}

// Takes `word` when the topic starts with it.
bool TakeWord(std::string_view& topic, std::string_view word) {
  if (topic.substr(0, word.size()) != word) return false;
  topic.remove_prefix(word.size());
  return true;
}

// Whether every character is a lower-case letter, a digit or one of `extra`.
bool OnlyOf(std::string_view text, std::string_view extra) {
  for (const char c : text) {
    if ((c < 'a' || c > 'z') && (c < '0' || c > '9') && extra.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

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

// The scheme <ID or +>/devices/<ID or +>/<events|up|down>[<[0-9a-z/]+>], read level by level so
// that the IDs are checked by the one ID rule. The rest follows the type without a separator of its
// own, as in "up/temperature".
Result<DeviceTopic> ParseDeviceTopic(std::string_view topic) {
  DeviceTopic out;
  if (!TakeIDLevel(topic, out.AppID) || !TakeWord(topic, "devices/") ||
      !TakeIDLevel(topic, out.DevID)) {
    return InvalidTopic();
  }
  for (std::string_view type : {kDeviceEvents, kDeviceUplink, kDeviceDownlink}) {
    if (TakeWord(topic, type)) {
      out.Type = std::string(type);
      break;
    }
  }
  if (out.Type.empty() || !OnlyOf(topic, "/")) return InvalidTopic();
  if (out.Type != kDeviceDownlink) out.Field = TrimSlashes(topic);
  return out;
}

// The scheme <ID or +>/events[<[0-9a-z/-]+> or "/#"].
Result<ApplicationTopic> ParseApplicationTopic(std::string_view topic) {
  ApplicationTopic out;
  if (!TakeIDLevel(topic, out.AppID) || !TakeWord(topic, kAppEvents)) return InvalidTopic();
  if (topic != "/#" && !OnlyOf(topic, "/-")) return InvalidTopic();
  out.Type = std::string(kAppEvents);
  out.Field = TrimSlashes(topic);
  return out;
}

Error CheckTopicIDs(std::string_view app_id, std::string_view dev_id) {
  if (!app_id.empty() && !api::ValidID(app_id)) return api::NotEmptyAndValidID(app_id, "AppID");
  if (!dev_id.empty() && !api::ValidID(dev_id)) return api::NotEmptyAndValidID(dev_id, "DevID");
  return Error();
}

Error CheckEventType(std::string_view event) {
  if (event.empty() || event == kAnyEvent) return Error();
  bool valid = event.find('\0') == std::string_view::npos;
  for (std::size_t start = 0; valid;) {
    const std::size_t end = event.find('/', start);
    const std::string_view level = event.substr(start, end - start);
    valid = !level.empty() && level.find_first_of("+#") == std::string_view::npos;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (valid) return Error();
  return errors::NewErrInvalidArgument(
      "EventType",
      log::Format("%q is not a topic level: it holds \"+\", \"#\", NUL or an empty level", event));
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
