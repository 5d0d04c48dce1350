#include "app-sdk/pubsub.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "mqtt/topics.h"

namespace trevalon::sdk {
namespace {

// Runs tasks one after the other on one thread for the whole process, which it starts when a task
// comes and ends when none is left: the device objects' unsubscribing after their context ended
// costs no thread of its own. A task may wait for the broker; it must not wait for another task.
class Worker {
 public:
  static Worker& Get() {
    static auto* const worker = new Worker();  // never destroyed: a task may run at exit
    return *worker;
  }

  void Post(std::function<void()> task) {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    if (running_) return;
    running_ = true;
    std::thread([this] { Run(); }).detach();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what it holds goes before the next task runs
      lock.lock();
    }
    running_ = false;
  }

  std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
};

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

  // Arranges for the subscriptions to be removed once the context ends, on the shared worker: the
  // cancelling thread may be the MQTT library's, which must stay free to complete the unsubscribes.
  // The registration holds the object until then.
  void StartUnsubscriber() {
    unsubscriber_ = ctx_.OnCancel([self = shared_from_this()]() mutable {
      Worker::Get().Post([self = std::move(self)] {
        (void)self->UnsubscribeUplink();
        (void)self->UnsubscribeEvents();
        (void)self->UnsubscribeActivations();
      });
    });
  }

  void Close() override { cancel_(); }

  Error Publish(const core::DownlinkMessage& message) override {
    return PublishAs(*client_, app_id_, dev_id_, message);
  }

  Result<std::shared_ptr<UplinkQueue>> SubscribeUplink() override {
    return Subscribe<UplinkQueue>(uplink_, [this](const std::weak_ptr<DeviceObject>& weak) {
      return client_->SubscribeDeviceUplink(
          app_id_,
          dev_id_,
          [weak](
              mqtt::Client&, const std::string&, const std::string&, core::UplinkMessage message) {
            if (auto self = weak.lock()) {
              self->Offer(self->uplink_, std::make_shared<core::UplinkMessage>(std::move(message)));
            }
          });
    });
  }

  Result<std::shared_ptr<EventQueue>> SubscribeEvents() override {
    return Subscribe<EventQueue>(events_, [this](const std::weak_ptr<DeviceObject>& weak) {
      return client_->SubscribeDeviceEvents(app_id_,
                                            dev_id_,
                                            mqtt::kAnyEvent,
                                            [weak](mqtt::Client&,
                                                   const std::string& app_id,
                                                   const std::string& dev_id,
                                                   const core::EventType& event,
                                                   const std::string& payload) {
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
    return Subscribe<ActivationQueue>(
        activations_, [this](const std::weak_ptr<DeviceObject>& weak) {
          return client_->SubscribeDeviceActivations(
              app_id_,
              dev_id_,
              [weak](mqtt::Client&,
                     const std::string&,
                     const std::string&,
                     core::Activation activation) {
                if (auto self = weak.lock()) {
                  self->Offer(self->activations_,
                              std::make_shared<core::Activation>(std::move(activation)));
                }
              });
        });
  }

  Error UnsubscribeUplink() override {
    return Unsubscribe(uplink_,
                       [this] { return client_->UnsubscribeDeviceUplink(app_id_, dev_id_); });
  }
  Error UnsubscribeEvents() override {
    return Unsubscribe(events_, [this] {
      return client_->UnsubscribeDeviceEvents(app_id_, dev_id_, mqtt::kAnyEvent);
    });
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
  std::unique_ptr<context::Context::Registration> unsubscriber_;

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

  // The empty device ID stands for every device all the way down to the topic.
  std::shared_ptr<DeviceSub> AllDevices() override { return MakeDevice(""); }
  void Close() override { cancel_(); }
  std::shared_ptr<DevicePubSub> Device(const std::string& dev_id) override {
    return MakeDevice(dev_id);
  }
  Error Publish(const std::string& dev_id, const core::DownlinkMessage& message) override {
    return PublishAs(*client_, app_id_, dev_id, message);
  }

 private:
  std::shared_ptr<DeviceObject> MakeDevice(const std::string& dev_id) {
    auto device = std::make_shared<DeviceObject>(logger_, client_, app_id_, dev_id, ctx_);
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
