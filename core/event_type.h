// The name of an application or device event ("activations", "up/errors", "down/sent", ...), which
// also selects the record that the event's data is read into, and the in-memory device event.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/event_data.h"

namespace trevalon::core {

class EventType {
 public:
  EventType() = default;
  EventType(std::string name) : name_(std::move(name)) {}  // NOLINT(google-explicit-constructor)
  EventType(std::string_view name) : name_(name) {}        // NOLINT(google-explicit-constructor)
  EventType(const char* name) : name_(name) {}             // NOLINT(google-explicit-constructor)

  const std::string& String() const { return name_; }

  // A new, empty record of the kind that the event's data is read into: ErrorEventData for
  // "up/errors"; DownlinkEventData for "down/scheduled", "down/sent", "down/acks" and
  // "down/errors"; ActivationEventData for "activations" and "activations/errors"; none for every
  // other name ("create", "update", "delete", ...). Names compare exactly.
  std::optional<EventData> Data() const;

  friend bool operator==(const EventType&, const EventType&) = default;

 private:
  std::string name_;
};

// An application's or device's event, in memory only.
struct DeviceEvent {
  std::string AppID;
  std::string DevID;
  EventType Event;
  std::optional<EventData> Data;

  friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

}  // namespace trevalon::core
