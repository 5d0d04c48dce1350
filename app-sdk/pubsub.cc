#include "app-sdk/pubsub.h"

#include <mutex>
#include <thread>
#include <utility>

namespace trevalon::sdk {
namespace {

constexpr const char* kAllDevices = "+";
constexpr const char* kAllEvents = "#";

Error PublishAs(mqtt::Client& client,
                const std::string& app_id,
                const std::string& dev_id,
                const core::DownlinkMessage& message) {
  core::DownlinkMessage copy = message;
  copy.AppID = app_id;
  copy.DevID = dev_id;
  mqtt::TokenPtr token = client.PublishDownlink(copy);
  token->Wait();
  return token->Error();
}

// One device's subscriptions. `op_mu_` orders subscribe and unsubscribe operations and is held
// while they wait for the broker; the queue slots have a lock of their own that is never held while
// waiting, because the MQTT library delivers messages and completes operations on the same worker:
// a handler waiting for the operation's lock would keep the operation from completing.
class DeviceObject final : public DevicePubSub, public std::enable_shared_from_this<DeviceObject> {
 public:
  DeviceObject(log::Logger logger,
               mqtt::ClientPtr client,
               std::string app_id,
               std::string dev_id,
               const context::Context& parent)
      : logger_(std::move(logger)),
        client_(std::move(client)),
        app_id_(std::move(app_id)),
        dev_id_(std::move(dev_id)) {
    std::tie(ctx_, cancel_) = parent.WithCancel();
  }

  // Starts the task that removes the subscriptions once the context ends.
  void StartUnsubscriber() {
    std::thread([self = shared_from_this()] {
      (void)self->ctx_.Wait();
      (void)self->UnsubscribeUplink();
      (void)self->UnsubscribeEvents();
      (void)self->UnsubscribeActivations();
    }).detach();
  }

  void Close() override { cancel_(); }

  Error Publish(const core::DownlinkMessage& message) override {
    return PublishAs(*client_, app_id_, dev_id_, message);
  }

  Result<std::shared_ptr<UplinkQueue>> SubscribeUplink() override {
    return Subscribe<UplinkQueue>(uplink_, [this](std::weak_ptr<DeviceObject> weak) {
      return client_->SubscribeDeviceUplink(
          app_id_,
          dev_id_,
          [weak](mqtt::Client&,
                 const std::string& app_id,
                 const std::string& dev_id,
                 core::UplinkMessage message) {
            auto self = weak.lock();
            if (!self) return;
            message.AppID = app_id;
            message.DevID = dev_id;
            self->Offer(self->uplink_, std::make_shared<core::UplinkMessage>(std::move(message)));
          });
    });
  }

  Result<std::shared_ptr<EventQueue>> SubscribeEvents() override {
    return Subscribe<EventQueue>(events_, [this](std::weak_ptr<DeviceObject> weak) {
      return client_->SubscribeDeviceEvents(app_id_,
                                            dev_id_,
                                            kAllEvents,
                                            [weak](mqtt::Client&,
                                                   const std::string& app_id,
                                                   const std::string& dev_id,
                                                   const core::EventType& event,
                                                   std::string payload) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              auto e = std::make_shared<core::DeviceEvent>();
                                              e->AppID = app_id;
                                              e->DevID = dev_id;
                                              e->Event = event;
                                              if (auto data = event.Data(); data) {
                                                if (!core::UnmarshalEventData(payload, *data))
                                                  e->Data = std::move(*data);
                                              }
                                              self->Offer(self->events_, std::move(e));
                                            });
    });
  }

  Result<std::shared_ptr<ActivationQueue>> SubscribeActivations() override {
    return Subscribe<ActivationQueue>(activations_, [this](std::weak_ptr<DeviceObject> weak) {
      return client_->SubscribeDeviceActivations(
          app_id_,
          dev_id_,
          [weak](mqtt::Client&,
                 const std::string& app_id,
                 const std::string& dev_id,
                 core::Activation activation) {
            auto self = weak.lock();
            if (!self) return;
            activation.AppID = app_id;
            activation.DevID = dev_id;
            self->Offer(self->activations_,
                        std::make_shared<core::Activation>(std::move(activation)));
          });
    });
  }

  Error UnsubscribeUplink() override {
    return Unsubscribe(uplink_,
                       [this] { return client_->UnsubscribeDeviceUplink(app_id_, dev_id_); });
  }
  Error UnsubscribeEvents() override {
    return Unsubscribe(
        events_, [this] { return client_->UnsubscribeDeviceEvents(app_id_, dev_id_, kAllEvents); });
  }
  Error UnsubscribeActivations() override {
    return Unsubscribe(activations_,
                       [this] { return client_->UnsubscribeDeviceActivations(app_id_, dev_id_); });
  }

 private:
  template <class Q, class SubscribeFn>
  Result<std::shared_ptr<Q>> Subscribe(std::shared_ptr<Q>& slot, SubscribeFn subscribe) {
    if (ctx_.Done()) return ctx_.Err();
    std::lock_guard op(op_mu_);
    std::shared_ptr<Q> queue;
    {
      std::lock_guard lock(slots_mu_);
      if (slot) return slot;
      queue = std::make_shared<Q>(kMQTTBufferSize);
      slot = queue;
    }
    mqtt::TokenPtr token = subscribe(weak_from_this());
    token->Wait();
    if (Error err = token->Error(); err) {
      queue->Close();
      std::lock_guard lock(slots_mu_);
      slot.reset();
      return err;
    }
    return queue;
  }

  template <class Q, class UnsubscribeFn>
  Error Unsubscribe(std::shared_ptr<Q>& slot, UnsubscribeFn unsubscribe) {
    std::lock_guard op(op_mu_);
    std::shared_ptr<Q> queue;
    {
      std::lock_guard lock(slots_mu_);
      queue = slot;
    }
    if (!queue) return Error();
    mqtt::TokenPtr token = unsubscribe();
    token->Wait();
    queue->Close();
    {
      std::lock_guard lock(slots_mu_);
      slot.reset();
    }
    return token->Error();
  }

  // Never waits: a full, closed or absent queue drops the record.
  template <class Q, class T>
  void Offer(const std::shared_ptr<Q>& slot, T record) {
    std::shared_ptr<Q> queue;
    {
      std::lock_guard lock(slots_mu_);
      queue = slot;
    }
    if (queue) (void)queue->TryPush(std::move(record));
  }

  const log::Logger logger_;
  const mqtt::ClientPtr client_;
  const std::string app_id_;
  const std::string dev_id_;
  context::Context ctx_;
  context::CancelFunc cancel_;

  std::mutex op_mu_;
  std::mutex slots_mu_;
  std::shared_ptr<UplinkQueue> uplink_;
  std::shared_ptr<EventQueue> events_;
  std::shared_ptr<ActivationQueue> activations_;
};

class ApplicationObject final : public ApplicationPubSub {
 public:
  ApplicationObject(log::Logger logger,
                    mqtt::ClientPtr client,
                    std::string app_id,
                    const context::Context& parent)
      : logger_(std::move(logger)), client_(std::move(client)), app_id_(std::move(app_id)) {
    std::tie(ctx_, cancel_) = parent.WithCancel();
  }
  ~ApplicationObject() override = default;

  std::shared_ptr<DeviceSub> AllDevices() override { return MakeDevice(kAllDevices); }
  void Close() override { cancel_(); }
  std::shared_ptr<DevicePubSub> Device(const std::string& dev_id) override {
    return MakeDevice(dev_id);
  }
  Error Publish(const std::string& dev_id, const core::DownlinkMessage& message) override {
    return PublishAs(*client_, app_id_, dev_id, message);
  }

 private:
  std::shared_ptr<DeviceObject> MakeDevice(const std::string& dev_id) {
    // "+" reaches the MQTT client as the empty ID, which stands for every device.
    auto device = std::make_shared<DeviceObject>(
        logger_, client_, app_id_, dev_id == kAllDevices ? "" : dev_id, ctx_);
    device->StartUnsubscriber();
    return device;
  }

  const log::Logger logger_;
  const mqtt::ClientPtr client_;
  const std::string app_id_;
  context::Context ctx_;
  context::CancelFunc cancel_;
};

}  // namespace

std::shared_ptr<ApplicationPubSub> NewApplicationPubSub(log::Logger logger,
                                                        mqtt::ClientPtr client,
                                                        std::string app_id,
                                                        const context::Context& parent) {
  return std::make_shared<ApplicationObject>(
      std::move(logger), std::move(client), std::move(app_id), parent);
}

}  // namespace trevalon::sdk
