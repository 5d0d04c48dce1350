// Publish and subscribe of an application's device traffic over the MQTT broker that its handler
// announces: downlink messages out; uplink messages, events and activations in, as bounded queues.
// The objects form a tree of cancellation contexts: the client's MQTT context, an application
// object's below it, each device object's below that; ending one ends everything below it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app-sdk/queue.h"
#include "core/event_type.h"
#include "core/messages.h"
#include "mqtt/mqtt_client.h"
#include "shared-utils/context/context.h"
#include "shared-utils/log/log.h"
#include "utils/errors/error.h"

namespace trevalon::sdk {

// The capacity of every receive queue.
inline constexpr std::size_t kMQTTBufferSize = 10;

using UplinkQueue = Queue<std::shared_ptr<core::UplinkMessage>>;
using EventQueue = Queue<std::shared_ptr<core::DeviceEvent>>;
using ActivationQueue = Queue<std::shared_ptr<core::Activation>>;

// The traffic of one device, or of every device of the application. Received records are offered
// to the queue without waiting: one that does not fit is dropped. A second subscribe returns the
// same queue and makes no second subscription. Once the object (or its application object, or the
// client) is closed, its subscriptions are removed in the background, its queues are closed, and
// subscribing fails with the context's error. Thread-safe.
class DeviceSub {
 public:
  virtual ~DeviceSub() = default;
  virtual void Close() = 0;
  // The queue, or the subscription's error (the queue made for it is then closed).
  [[nodiscard]] virtual Result<std::shared_ptr<ActivationQueue>> SubscribeActivations() = 0;
  // Every event of the device; the event's data is decoded where its name selects a record, and
  // left absent when the payload does not decode.
  [[nodiscard]] virtual Result<std::shared_ptr<EventQueue>> SubscribeEvents() = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<UplinkQueue>> SubscribeUplink() = 0;
  // Remove the subscription and close its queue (also when removing fails); no error when there
  // is none.
  [[nodiscard]] virtual Error UnsubscribeActivations() = 0;
  [[nodiscard]] virtual Error UnsubscribeEvents() = 0;
  [[nodiscard]] virtual Error UnsubscribeUplink() = 0;
};

class DevicePubSub : public DeviceSub {
 public:
  // Publishes a copy of the message with this object's application and device IDs and waits for
  // it; keeps working after Close while the client is connected.
  [[nodiscard]] virtual Error Publish(const core::DownlinkMessage& message) = 0;
};

class ApplicationPubSub {
 public:
  virtual ~ApplicationPubSub() = default;
  // A subscriber to every device of the application.
  virtual std::shared_ptr<DeviceSub> AllDevices() = 0;
  // Ends this object and every device object made from it.
  virtual void Close() = 0;
  virtual std::shared_ptr<DevicePubSub> Device(const std::string& dev_id) = 0;
  // As Device(dev_id)->Publish(message), without making a device object.
  [[nodiscard]] virtual Error Publish(const std::string& dev_id,
                                      const core::DownlinkMessage& message) = 0;
};

// An application object on a connected MQTT client, its context a child of `parent`.
std::shared_ptr<ApplicationPubSub> NewApplicationPubSub(log::Logger logger,
                                                        mqtt::ClientPtr client,
                                                        std::string app_id,
                                                        const context::Context& parent);

}  // namespace trevalon::sdk
