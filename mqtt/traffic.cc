// The topic operations of the client: which record travels on which topic, and what a subscription
// does with a message before the subscriber's handler sees it. Every operation is a forward onto
// one topic value (DeviceTopicOf, AppTopicOf), one publish (PublishTo) and one subscribe
// (SubscribeTo) typed by the kind of traffic.
#include <atomic>
#include <type_traits>

#include "core/event_type.h"
#include "core/format/format.h"
#include "core/json_record.h"
#include "core/messages.h"
#include "mqtt/default_client.h"
#include "mqtt/topics.h"

namespace trevalon::mqtt {
namespace {

constexpr std::string_view kActivations = "activations";

// Gives an operation refused before it reaches the library the same token interface as one that
// ran, so callers find the error in one place and their waits return at once.
TokenPtr Failed(Error err) { return std::make_shared<SimpleToken>(std::move(err)); }

// The topic of a device's traffic, from checked IDs and event type.
Result<std::string> DeviceTopicOf(const std::string& app_id,
                                  const std::string& dev_id,
                                  std::string_view type,
                                  const std::string& field = {}) {
  TREVALON_RETURN_IF_ERROR(CheckTopicIDs(app_id, dev_id));
  // The field of an event becomes topic levels of its own, so it is checked before it is joined to
  // the topic.
  if (type == kDeviceEvents) {
    TREVALON_RETURN_IF_ERROR(CheckEventType(field));
  }
  return DeviceTopic{.AppID = app_id, .DevID = dev_id, .Type = std::string(type), .Field = field}
      .String();
}

// An empty event gives a filter ending in "events/#", which covers events of several levels.
// DeviceTopicOf turns an empty event into "events/+", which covers one level only.
Result<std::string> AppTopicOf(const std::string& app_id, const core::EventType& event) {
  TREVALON_RETURN_IF_ERROR(CheckTopicIDs(app_id));
  TREVALON_RETURN_IF_ERROR(CheckEventType(event.String()));
  return ApplicationTopic{.AppID = app_id, .Type = std::string(kAppEvents), .Field = event.String()}
      .String();
}

// A topic that names a concrete sender: a PUBLISH never holds a wildcard, so "+" in it is not
// "any".
bool Concrete(const std::string& topic) { return topic.find_first_of("+#") == std::string::npos; }

// The kinds of traffic a subscription delivers: how its topic is read, what its payload is decoded
// into, and the warnings of a dropped message.
struct Uplink {
  using Handler = UplinkHandler;
  using Record = core::UplinkMessage;
  static constexpr const char* kInvalidTopic = "mqtt: received message on invalid uplink topic: %s";
  static constexpr const char* kUndecodable = "mqtt: could not unmarshal uplink: %s";
};
struct Downlink {
  using Handler = DownlinkHandler;
  using Record = core::DownlinkMessage;
  static constexpr const char* kInvalidTopic =
      "mqtt: received message on invalid downlink topic: %s";
  static constexpr const char* kUndecodable = "mqtt: could not unmarshal downlink: %s";
};
// Shares its topic warning with the device events, because an activation arrives on a device event
// topic; only the decoding into a record sets it apart.
struct Activations {
  using Handler = ActivationHandler;
  using Record = core::Activation;
  static constexpr const char* kInvalidTopic = "mqtt: received message on invalid events topic: %s";
  static constexpr const char* kUndecodable = "mqtt: could not unmarshal activation: %s";
};
// Has no Record and no decoding warning: SubscribeTo hands the payload of an event to the handler
// as received.
struct DeviceEvents {
  using Handler = DeviceEventHandler;
  static constexpr const char* kInvalidTopic = "mqtt: received message on invalid events topic: %s";
};
struct AppEvents {
  using Handler = AppEventHandler;
  static constexpr const char* kInvalidTopic = "mqtt: received message on invalid events topic: %s";
};

// Every path of the fields: a key at the top, "parent/key" below; a nested object gives an entry
// for itself and one for each entry below it.
void Flatten(const std::string& prefix,
             const nlohmann::json& object,
             std::map<std::string, nlohmann::json>& out) {
  for (const auto& [key, value] : object.items()) {
    std::string path = prefix;
    if (!path.empty()) path += '/';
    path += key;
    // Assignment lets a later entry replace an earlier one when two paths coincide, as with a key
    // "a/b" beside a key "b" nested in "a".
    out[path] = value;
    // Only objects are descended into; an array stays one value under its own path. With the
    // prefix "gps", {"lat":1,"fix":{"ok":true}} gives "gps/lat", "gps/fix" and "gps/fix/ok".
    if (value.is_object()) Flatten(path, value, out);
  }
}

// Runs `then` once the token has completed: on the library's callback for an operation handed to
// it, at once for one that ended before.
void WhenDone(const TokenPtr& token, std::function<void()> then) {
  // Any token that is not an OperationToken counts as already ended. A CompletableToken still in
  // progress must not be passed here, as `then` would run too early.
  if (auto op = std::dynamic_pointer_cast<OperationToken>(token)) {
    op->OnComplete(std::move(then));
  } else {
    then();
  }
}

// The tokens of an uplink-fields publish and the aggregate that completes after the last of them.
struct FieldPublishes {
  std::vector<TokenPtr> tokens;
  // Atomic because completions may count down on the library's callback while PublishUplinkFields
  // is still registering the remaining ones.
  std::atomic<std::size_t> left{0};
  log::Logger logger;
  std::shared_ptr<CompletableToken> aggregate = std::make_shared<CompletableToken>();

  // Reports the failures in publishing order (the last one is the aggregate's) and completes.
  void Finish() {
    // Must run only when all tokens have completed, so that each Error is final. If the second and
    // third of three publishes fail, two warnings are logged and the aggregate keeps the third
    // error.
    for (const TokenPtr& token : tokens) {
      if (Error err = token->Error(); err) {
        logger->Warnf("mqtt: error publishing uplink fields: %s", err);
        aggregate->SetError(err);
      }
    }
    // Comes after the loop, because whoever waits on the aggregate may read its error as soon as
    // it completes.
    aggregate->FlowComplete();
  }
};

}  // namespace

// The value is encoded during construction. A failure is kept in the result instead of being
// raised, and PublishTo turns it into a failed token.
Payload::Payload(const nlohmann::json& value)
    : json_([&value] {
        core::json::Writer w;
        w.Any(value);
        return w.Finish();
      }()) {}

TokenPtr Client::PublishTo(const Result<std::string>& topic, const Payload& payload) {
  // Both inputs arrive as results, so the forwarding methods need no error handling of their own.
  // A topic error is reported ahead of a payload error, and in either case nothing is published.
  if (!topic.ok()) return Failed(topic.error());
  if (!payload.JSON().ok()) {
    return Failed(Error::New(
        log::Format("Unable to marshal the message payload: %s", payload.JSON().error())));
  }
  return Publish(*topic, *payload.JSON());
}

// Wraps the typed handler in the plain topic-and-payload callback that Subscribe takes; Traffic
// selects the parser, the record and the warnings at compile time. The callback captures `this` as
// a bare pointer, so the client must outlive its deliveries.
template <class Traffic>
TokenPtr Client::SubscribeTo(const Result<std::string>& filter, typename Traffic::Handler handler) {
  if (!filter.ok()) return Failed(filter.error());
  return Subscribe(
      *filter,
      [this, handler = std::move(handler)](const std::string& topic, const std::string& payload) {
        constexpr bool kAppTopic = std::is_same_v<Traffic, AppEvents>;
        // The two parsers return different types, so the choice has to be made with if constexpr;
        // an ordinary branch would not give the lambda a single return type.
        auto parsed = [&] {
          if constexpr (kAppTopic) {
            return ParseApplicationTopic(topic);
          } else {
            return ParseDeviceTopic(topic);
          }
        }();
        // Parsing alone is not enough, since the parsers also accept filters: "+/devices/dev1/up"
        // parses with an empty AppID, and the handler would then be told of a message from no
        // application.
        if (!parsed.ok() || !Concrete(topic)) {
          logger_->Warnf(Traffic::kInvalidTopic, core::format::PeerText(topic));
          return;
        }
        if constexpr (kAppTopic) {
          handler(*this, parsed->AppID, core::EventType(parsed->Field), payload);
        } else if constexpr (std::is_same_v<Traffic, DeviceEvents>) {
          handler(*this, parsed->AppID, parsed->DevID, core::EventType(parsed->Field), payload);
        } else {
          typename Traffic::Record record;
          // An undecodable payload costs only this message: it is logged and dropped, and the
          // handler is not called.
          if (Error err = record.UnmarshalJSON(payload); err) {
            logger_->Warnf(Traffic::kUndecodable, core::format::PeerText(err.Text()));
            return;
          }
          // The topic's IDs replace those of the payload.
          record.AppID = parsed->AppID;
          record.DevID = parsed->DevID;
          handler(*this, parsed->AppID, parsed->DevID, std::move(record));
        }
      });
}

// Takes its topic from the same builders as SubscribeTo, so equal arguments give the identical
// filter text, which MQTT needs to find the subscription.
TokenPtr Client::UnsubscribeFrom(const Result<std::string>& topic) {
  if (!topic.ok()) return Failed(topic.error());
  return Unsubscribe(*topic);
}

// Uplink.

TokenPtr Client::PublishUplink(const core::UplinkMessage& message) {
  // No field is passed, so the whole message goes to a topic such as "app1/devices/dev1/up".
  // Subscribers to that filter do not receive the single-field topics below it.
  return PublishTo(DeviceTopicOf(message.AppID, message.DevID, kDeviceUplink), message);
}

TokenPtr Client::PublishUplinkFields(const std::string& app_id,
                                     const std::string& dev_id,
                                     const core::PayloadFieldMap& fields) {
  // Checked once up front, so bad IDs give one failed token. Without this, bad IDs with an empty
  // field map would go unnoticed, because no topic would be built.
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  std::map<std::string, nlohmann::json> flat;
  // The fields {"temp":21,"gps":{"lat":1}} become the paths "gps", "gps/lat" and "temp", thus
  // three publishes. The map is sorted, so that is also the order of publishing and of the
  // reported errors.
  for (const auto& [key, value] : fields) {
    flat[key] = value;
    if (value.is_object()) Flatten(key, value, flat);
  }
  // Shared with the completion callbacks, which may run after this method has returned.
  auto publishes = std::make_shared<FieldPublishes>();
  publishes->logger = logger_;
  publishes->tokens.reserve(flat.size());
  for (const auto& [path, value] : flat) {
    publishes->tokens.push_back(
        PublishTo(DeviceTopicOf(app_id, dev_id, kDeviceUplink, path), Payload(value)));
  }
  // The count must be final before the first callback is registered. Counting while registering
  // could reach zero after the first publish and complete the aggregate early, which is why
  // publishing and registering are separate loops.
  publishes->left = publishes->tokens.size();
  // With no tokens there is no callback to count down, and a wait on the aggregate would never
  // return.
  if (publishes->tokens.empty()) publishes->Finish();
  // No thread waits: the last publish to complete reports, on the library's callback (or here,
  // for publishes that failed before reaching the library).
  for (const TokenPtr& token : publishes->tokens) {
    WhenDone(token, [publishes] {
      // The decrement and the read of the new value are one atomic step, so exactly one callback
      // sees zero and Finish runs once, even if two publishes complete together.
      if (--publishes->left == 0) publishes->Finish();
    });
  }
  // May already be complete when returned, for example when there were no fields or every publish
  // failed early.
  return publishes->aggregate;
}

TokenPtr Client::SubscribeDeviceUplink(const std::string& app_id,
                                       const std::string& dev_id,
                                       UplinkHandler handler) {
  return SubscribeTo<Uplink>(DeviceTopicOf(app_id, dev_id, kDeviceUplink), std::move(handler));
}

// The empty device ID becomes "+", so "app1" subscribes to "app1/devices/+/up". The handler still
// gets the actual device, because its IDs are read from the topic of the message and not from the
// filter.
TokenPtr Client::SubscribeAppUplink(const std::string& app_id, UplinkHandler handler) {
  return SubscribeDeviceUplink(app_id, "", std::move(handler));
}

TokenPtr Client::SubscribeUplink(UplinkHandler handler) {
  return SubscribeDeviceUplink("", "", std::move(handler));
}

TokenPtr Client::UnsubscribeDeviceUplink(const std::string& app_id, const std::string& dev_id) {
  return UnsubscribeFrom(DeviceTopicOf(app_id, dev_id, kDeviceUplink));
}

// Ends only the application-wide subscription. The broker compares filters as text, so one made
// for "dev1" alone stays until UnsubscribeDeviceUplink is called for that device.
TokenPtr Client::UnsubscribeAppUplink(const std::string& app_id) {
  return UnsubscribeDeviceUplink(app_id, "");
}

TokenPtr Client::UnsubscribeUplink() { return UnsubscribeDeviceUplink("", ""); }

// Downlink.

TokenPtr Client::PublishDownlink(const core::DownlinkMessage& message) {
  return PublishTo(DeviceTopicOf(message.AppID, message.DevID, kDeviceDownlink), message);
}

TokenPtr Client::SubscribeDeviceDownlink(const std::string& app_id,
                                         const std::string& dev_id,
                                         DownlinkHandler handler) {
  // A downlink topic ends at its type, so one filter such as "app1/devices/dev1/down" covers the
  // downlinks of the device.
  return SubscribeTo<Downlink>(DeviceTopicOf(app_id, dev_id, kDeviceDownlink), std::move(handler));
}

TokenPtr Client::SubscribeAppDownlink(const std::string& app_id, DownlinkHandler handler) {
  return SubscribeDeviceDownlink(app_id, "", std::move(handler));
}

TokenPtr Client::SubscribeDownlink(DownlinkHandler handler) {
  return SubscribeDeviceDownlink("", "", std::move(handler));
}

TokenPtr Client::UnsubscribeDeviceDownlink(const std::string& app_id, const std::string& dev_id) {
  return UnsubscribeFrom(DeviceTopicOf(app_id, dev_id, kDeviceDownlink));
}

TokenPtr Client::UnsubscribeAppDownlink(const std::string& app_id) {
  return UnsubscribeDeviceDownlink(app_id, "");
}

TokenPtr Client::UnsubscribeDownlink() { return UnsubscribeDeviceDownlink("", ""); }

// Device events.

TokenPtr Client::PublishDeviceEvent(const std::string& app_id,
                                    const std::string& dev_id,
                                    const core::EventType& event,
                                    const Payload& payload) {
  return PublishTo(DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()), payload);
}

TokenPtr Client::SubscribeDeviceEvents(const std::string& app_id,
                                       const std::string& dev_id,
                                       const core::EventType& event,
                                       DeviceEventHandler handler) {
  // An event type may span levels: "down/sent" gives "app1/devices/dev1/events/down/sent". An
  // empty one matches single-level events only, so a subscriber that also wants "down/sent" has to
  // pass kAnyEvent.
  return SubscribeTo<DeviceEvents>(DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()),
                                   std::move(handler));
}

TokenPtr Client::UnsubscribeDeviceEvents(const std::string& app_id,
                                         const std::string& dev_id,
                                         const core::EventType& event) {
  return UnsubscribeFrom(DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()));
}

// Application events.

TokenPtr Client::PublishAppEvent(const std::string& app_id,
                                 const core::EventType& event,
                                 const Payload& payload) {
  return PublishTo(AppTopicOf(app_id, event), payload);
}

TokenPtr Client::SubscribeAppEvents(const std::string& app_id,
                                    const core::EventType& event,
                                    AppEventHandler handler) {
  // The handler receives the event type from the message's topic, so a subscription to "#" can
  // still tell "create" from "down/sent".
  return SubscribeTo<AppEvents>(AppTopicOf(app_id, event), std::move(handler));
}

TokenPtr Client::UnsubscribeAppEvents(const std::string& app_id, const core::EventType& event) {
  return UnsubscribeFrom(AppTopicOf(app_id, event));
}

// Activations: device events of the type "activations".

TokenPtr Client::PublishActivation(const core::Activation& activation) {
  return PublishTo(
      DeviceTopicOf(activation.AppID, activation.DevID, kDeviceEvents, std::string(kActivations)),
      activation);
}

TokenPtr Client::SubscribeDeviceActivations(const std::string& app_id,
                                            const std::string& dev_id,
                                            ActivationHandler handler) {
  // The filter equals that of SubscribeDeviceEvents for the event "activations"; the traffic type
  // makes the difference. Here the payload is decoded and a malformed one is dropped, while a
  // device event handler would get the raw text.
  return SubscribeTo<Activations>(
      DeviceTopicOf(app_id, dev_id, kDeviceEvents, std::string(kActivations)), std::move(handler));
}

TokenPtr Client::SubscribeAppActivations(const std::string& app_id, ActivationHandler handler) {
  return SubscribeDeviceActivations(app_id, "", std::move(handler));
}

TokenPtr Client::SubscribeActivations(ActivationHandler handler) {
  return SubscribeDeviceActivations("", "", std::move(handler));
}

TokenPtr Client::UnsubscribeDeviceActivations(const std::string& app_id,
                                              const std::string& dev_id) {
  // Because the filter text is shared, this names the same broker subscription as
  // UnsubscribeDeviceEvents called with the event "activations".
  return UnsubscribeFrom(DeviceTopicOf(app_id, dev_id, kDeviceEvents, std::string(kActivations)));
}

TokenPtr Client::UnsubscribeAppActivations(const std::string& app_id) {
  return UnsubscribeDeviceActivations(app_id, "");
}

TokenPtr Client::UnsubscribeActivations() { return UnsubscribeDeviceActivations("", ""); }

}  // namespace trevalon::mqtt
