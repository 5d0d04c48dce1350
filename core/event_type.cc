/*
 * Picks the empty record for an event name by comparing the whole name, case included; names
 * without a record give nullopt.
 */
#include "core/event_type.h"

namespace trevalon::core {

std::optional<EventData> EventType::Data() const {
  if (name_ == "up/errors") return EventData(ErrorEventData());
  if (name_ == "down/scheduled" || name_ == "down/sent" || name_ == "down/acks" ||
      name_ == "down/errors") {
    return EventData(DownlinkEventData());
  }
  if (name_ == "activations" || name_ == "activations/errors") {
    return EventData(ActivationEventData());
  }
  return std::nullopt;
}

}  // namespace trevalon::core
