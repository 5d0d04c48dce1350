// The topic operations of the client: which record travels on which topic, and what a subscription
// does with a message before the subscriber's handler sees it.
#include <thread>

#include "core/types/json_record.h"
#include "mqtt/default_client.h"
#include "mqtt/topics.h"

namespace trevalon::mqtt {
namespace {

constexpr std::string_view kActivations = "activations";

TokenPtr Failed(Error err) { return std::make_shared<SimpleToken>(std::move(err)); }

std::string DeviceTopicOf(const std::string& app_id,
                          const std::string& dev_id,
                          std::string_view type,
                          const std::string& field = {}) {
  return DeviceTopic{.AppID = app_id, .DevID = dev_id, .Type = std::string(type), .Field = field}
      .String();
}

std::string AppEventsTopic(const std::string& app_id, const core::EventType& event) {
  return ApplicationTopic{.AppID = app_id, .Type = std::string(kAppEvents), .Field = event.String()}
      .String();
}

// Every path of the fields: a key at the top, "parent/key" below; a nested object gives an entry
// for itself and one for each entry below it.
void Flatten(const std::string& prefix,
             const nlohmann::json& object,
             std::map<std::string, nlohmann::json>& out) {
  for (const auto& [key, value] : object.items()) {
    const std::string path = prefix.empty() ? key : prefix + "/" + key;
    out[path] = value;
    if (value.is_object()) Flatten(path, value, out);
  }
}

}  // namespace

// Uplink.

TokenPtr DefaultClient::PublishUplink(const core::UplinkMessage& message) {
  if (auto err = CheckTopicIDs(message.AppID, message.DevID); err) return Failed(err);
  return PublishPayload(DeviceTopicOf(message.AppID, message.DevID, kDeviceUplink),
                        message.MarshalJSON());
}

TokenPtr DefaultClient::PublishUplinkFields(const std::string& app_id,
                                            const std::string& dev_id,
                                            const core::PayloadFieldMap& fields) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  std::map<std::string, nlohmann::json> flat;
  for (const auto& [key, value] : fields) {
    flat[key] = value;
    if (value.is_object()) Flatten(key, value, flat);
  }
  std::vector<TokenPtr> tokens;
  tokens.reserve(flat.size());
  for (const auto& [path, value] : flat) {
    core::json::Writer w;
    w.Any(value);
    tokens.push_back(
        PublishPayload(DeviceTopicOf(app_id, dev_id, kDeviceUplink, path), w.Finish()));
  }
  auto aggregate = std::make_shared<CompletableToken>();
  std::thread([tokens = std::move(tokens), logger = logger_, aggregate] {
    for (const TokenPtr& token : tokens) {
      token->Wait();
      if (Error err = token->Error(); err) {
        logger->Warnf("mqtt: error publishing uplink fields: %s", err);
        aggregate->SetError(err);
      }
    }
    aggregate->FlowComplete();
  }).detach();
  return aggregate;
}

TokenPtr DefaultClient::SubscribeDeviceUplink(const std::string& app_id,
                                              const std::string& dev_id,
                                              UplinkHandler handler) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Subscribe(
      DeviceTopicOf(app_id, dev_id, kDeviceUplink),
      [this, handler = std::move(handler)](const std::string& topic, const std::string& payload) {
        auto t = ParseDeviceTopic(topic);
        if (!t.ok()) {
          logger_->Warnf("mqtt: received message on invalid uplink topic: %s", topic);
          return;
        }
        core::UplinkMessage message;
        Error err = message.UnmarshalJSON(payload);
        message.AppID = t->AppID;
        message.DevID = t->DevID;
        if (err) {
          logger_->Warnf("mqtt: could not unmarshal uplink: %s", err);
          return;
        }
        handler(*this, t->AppID, t->DevID, std::move(message));
      });
}

TokenPtr DefaultClient::SubscribeAppUplink(const std::string& app_id, UplinkHandler handler) {
  return SubscribeDeviceUplink(app_id, "", std::move(handler));
}

TokenPtr DefaultClient::SubscribeUplink(UplinkHandler handler) {
  return SubscribeDeviceUplink("", "", std::move(handler));
}

TokenPtr DefaultClient::UnsubscribeDeviceUplink(const std::string& app_id,
                                                const std::string& dev_id) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Unsubscribe(DeviceTopicOf(app_id, dev_id, kDeviceUplink));
}

TokenPtr DefaultClient::UnsubscribeAppUplink(const std::string& app_id) {
  return UnsubscribeDeviceUplink(app_id, "");
}

TokenPtr DefaultClient::UnsubscribeUplink() { return UnsubscribeDeviceUplink("", ""); }

// Downlink.

TokenPtr DefaultClient::PublishDownlink(const core::DownlinkMessage& message) {
  if (auto err = CheckTopicIDs(message.AppID, message.DevID); err) return Failed(err);
  return PublishPayload(DeviceTopicOf(message.AppID, message.DevID, kDeviceDownlink),
                        message.MarshalJSON());
}

TokenPtr DefaultClient::SubscribeDeviceDownlink(const std::string& app_id,
                                                const std::string& dev_id,
                                                DownlinkHandler handler) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Subscribe(
      DeviceTopicOf(app_id, dev_id, kDeviceDownlink),
      [this, handler = std::move(handler)](const std::string& topic, const std::string& payload) {
        auto t = ParseDeviceTopic(topic);
        if (!t.ok()) {
          logger_->Warnf("mqtt: received message on invalid downlink topic: %s", topic);
          return;
        }
        core::DownlinkMessage message;
        if (Error err = message.UnmarshalJSON(payload); err) {
          logger_->Warnf("mqtt: could not unmarshal downlink: %s", err);
          return;
        }
        message.AppID = t->AppID;
        message.DevID = t->DevID;
        handler(*this, t->AppID, t->DevID, std::move(message));
      });
}

TokenPtr DefaultClient::SubscribeAppDownlink(const std::string& app_id, DownlinkHandler handler) {
  return SubscribeDeviceDownlink(app_id, "", std::move(handler));
}

TokenPtr DefaultClient::SubscribeDownlink(DownlinkHandler handler) {
  return SubscribeDeviceDownlink("", "", std::move(handler));
}

TokenPtr DefaultClient::UnsubscribeDeviceDownlink(const std::string& app_id,
                                                  const std::string& dev_id) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Unsubscribe(DeviceTopicOf(app_id, dev_id, kDeviceDownlink));
}

TokenPtr DefaultClient::UnsubscribeAppDownlink(const std::string& app_id) {
  return UnsubscribeDeviceDownlink(app_id, "");
}

TokenPtr DefaultClient::UnsubscribeDownlink() { return UnsubscribeDeviceDownlink("", ""); }

// Device events.

TokenPtr DefaultClient::PublishDeviceEvent(const std::string& app_id,
                                           const std::string& dev_id,
                                           const core::EventType& event,
                                           const Payload& payload) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return PublishPayload(DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()),
                        payload.JSON());
}

TokenPtr DefaultClient::SubscribeDeviceEvents(const std::string& app_id,
                                              const std::string& dev_id,
                                              const core::EventType& event,
                                              DeviceEventHandler handler) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Subscribe(
      DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()),
      [this, handler = std::move(handler)](const std::string& topic, const std::string& payload) {
        auto t = ParseDeviceTopic(topic);
        if (!t.ok()) {
          logger_->Warnf("mqtt: received message on invalid events topic: %s", topic);
          return;
        }
        handler(*this, t->AppID, t->DevID, core::EventType(t->Field), payload);
      });
}

TokenPtr DefaultClient::UnsubscribeDeviceEvents(const std::string& app_id,
                                                const std::string& dev_id,
                                                const core::EventType& event) {
  if (auto err = CheckTopicIDs(app_id, dev_id); err) return Failed(err);
  return Unsubscribe(DeviceTopicOf(app_id, dev_id, kDeviceEvents, event.String()));
}

// Application events.

TokenPtr DefaultClient::PublishAppEvent(const std::string& app_id,
                                        const core::EventType& event,
                                        const Payload& payload) {
  if (auto err = CheckTopicIDs(app_id); err) return Failed(err);
  return PublishPayload(AppEventsTopic(app_id, event), payload.JSON());
}

TokenPtr DefaultClient::SubscribeAppEvents(const std::string& app_id,
                                           const core::EventType& event,
                                           AppEventHandler handler) {
  if (auto err = CheckTopicIDs(app_id); err) return Failed(err);
  return Subscribe(
      AppEventsTopic(app_id, event),
      [this, handler = std::move(handler)](const std::string& topic, const std::string& payload) {
        auto t = ParseApplicationTopic(topic);
        if (!t.ok()) {
          logger_->Warnf("mqtt: received message on invalid events topic: %s", topic);
          return;
        }
        handler(*this, t->AppID, core::EventType(t->Field), payload);
      });
}

TokenPtr DefaultClient::UnsubscribeAppEvents(const std::string& app_id,
                                             const core::EventType& event) {
  if (auto err = CheckTopicIDs(app_id); err) return Failed(err);
  return Unsubscribe(AppEventsTopic(app_id, event));
}

// Activations: device events of the type "activations".

TokenPtr DefaultClient::PublishActivation(const core::Activation& activation) {
  return PublishDeviceEvent(
      activation.AppID, activation.DevID, core::EventType(kActivations), Payload(activation));
}

TokenPtr DefaultClient::SubscribeDeviceActivations(const std::string& app_id,
                                                   const std::string& dev_id,
                                                   ActivationHandler handler) {
  return SubscribeDeviceEvents(app_id,
                               dev_id,
                               core::EventType(kActivations),
                               [this, handler = std::move(handler)](Client& client,
                                                                    const std::string& topic_app,
                                                                    const std::string& topic_dev,
                                                                    const core::EventType&,
                                                                    std::string payload) {
                                 core::Activation activation;
                                 if (Error err = activation.UnmarshalJSON(payload); err) {
                                   logger_->Warnf("mqtt: could not unmarshal activation: %s", err);
                                   return;
                                 }
                                 activation.AppID = topic_app;
                                 activation.DevID = topic_dev;
                                 handler(client, topic_app, topic_dev, std::move(activation));
                               });
}

TokenPtr DefaultClient::SubscribeAppActivations(const std::string& app_id,
                                                ActivationHandler handler) {
  return SubscribeDeviceActivations(app_id, "", std::move(handler));
}

TokenPtr DefaultClient::SubscribeActivations(ActivationHandler handler) {
  return SubscribeDeviceActivations("", "", std::move(handler));
}

TokenPtr DefaultClient::UnsubscribeDeviceActivations(const std::string& app_id,
                                                     const std::string& dev_id) {
  return UnsubscribeDeviceEvents(app_id, dev_id, core::EventType(kActivations));
}

TokenPtr DefaultClient::UnsubscribeAppActivations(const std::string& app_id) {
  return UnsubscribeDeviceActivations(app_id, "");
}

TokenPtr DefaultClient::UnsubscribeActivations() { return UnsubscribeDeviceActivations("", ""); }

}  // namespace trevalon::mqtt
