// Uplink throughput through a real mosquitto broker: our MQTT client publishes uplink records and
// the application client receives them through its PubSub queue, beside bare paho publishing the
// same payloads and receiving them in its message callback. Both keep at most ten messages in
// flight (the queue's capacity, so nothing is dropped) and use the same broker.
#include <benchmark/benchmark.h>
#include <mqtt/async_client.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app-sdk/client.h"
#include "app-sdk/config.h"
#include "app-sdk/pubsub.h"
#include "mqtt/mqtt_client.h"
#include "testing/mosquitto/mosquitto.h"
#include "testing/network/local_network.h"
#include "testing/process/signal_cleanup.h"

namespace trevalon::bench {
namespace {

constexpr const char* kAppID = "bench-app";
constexpr const char* kAppKey = "bench-app-key";
constexpr std::size_t kWindow = sdk::kMQTTBufferSize;

core::UplinkMessage Record(std::uint32_t counter) {
  core::UplinkMessage m;
  m.AppID = kAppID;
  m.DevID = "dev1";
  m.FPort = 1;
  m.FCnt = counter;
  m.PayloadRaw = std::vector<std::uint8_t>{0x01, 0x67, 0x00, 0xE1, 0x02, 0x68, 0x50};
  m.PayloadFields["temperature"] = 22.5;
  m.PayloadFields["humidity"] = 40;
  m.Metadata.Frequency = 868.1f;
  m.Metadata.Modulation = "LORA";
  m.Metadata.DataRate = "SF7BW125";
  m.Metadata.CodingRate = "4/5";
  core::GatewayMetadata gw;
  gw.GtwID = "gateway-1";
  gw.RSSI = -42;
  gw.SNR = 9.5f;
  m.Metadata.Gateways.push_back(gw);
  return m;
}

// One broker and one local network for the whole run; the application client subscribed to the
// uplink of dev1, and our publisher. Stop ends them when the benchmarks are done, the broker
// process with them; a SIGTERM or SIGINT removes the network's directory too.
struct Setup {
  std::unique_ptr<testkit::mosquitto::Mosquitto> broker;
  std::unique_ptr<testkit::process::CleanupOnSignal>
      net_cleanup;  // outlives `net`, which removes the directory
  std::unique_ptr<testkit::network::LocalNetwork> net;
  sdk::ClientPtr client;
  std::shared_ptr<sdk::ApplicationPubSub> pubsub;
  std::shared_ptr<sdk::UplinkQueue> queue;
  mqtt::ClientPtr publisher;

  static Setup*& Instance() {
    static Setup* setup = nullptr;
    return setup;
  }

  static void Stop() {
    Setup* s = Instance();
    Instance() = nullptr;
    if (s == nullptr) return;
    s->publisher->Disconnect();
    (void)s->client->Close();
    delete s;
  }

  static Setup& Get() {
    Setup*& setup = Instance();
    if (setup == nullptr)
      setup = [] {
        auto* s = new Setup();
        auto broker = testkit::mosquitto::Mosquitto::Start(
            {.users = {{.username = kAppID, .password = kAppKey}}});
        if (!broker.ok()) Panic(broker.error().Text());
        s->broker = std::move(*broker);
        auto net = testkit::network::LocalNetwork::Start();
        if (!net.ok()) Panic(net.error().Text());
        s->net = std::move(*net);
        s->net_cleanup = std::make_unique<testkit::process::CleanupOnSignal>(s->net->StateDir());
        auto handler = s->net->AddHandler({.mqtt_address = "mqtt://" + s->broker->PlainAddress()});
        if (!handler.ok()) Panic(handler.error().Text());
        (*handler)->AddApplication(kAppID, kAppKey);

        sdk::ClientConfig config = sdk::NewConfig("bench", "", s->net->DiscoveryAddress());
        auto tls = std::make_shared<tlsconfig::Config>();
        tls->root_cas.emplace();
        tls->root_cas->AppendCertsFromPEM(s->net->CACertificate());
        config.TLSConfig = tls;
        s->client = config.NewClient(kAppID, kAppKey);
        auto pubsub = s->client->PubSub();
        if (!pubsub.ok()) Panic(pubsub.error().Text());
        s->pubsub = *pubsub;
        auto queue = s->pubsub->Device("dev1")->SubscribeUplink();
        if (!queue.ok()) Panic(queue.error().Text());
        s->queue = *queue;
        s->publisher = mqtt::NewClient(
            nullptr, "bench-pub", kAppID, kAppKey, {"tcp://" + s->broker->PlainAddress()});
        if (auto err = s->publisher->Connect(); err) Panic(err.Text());
        return s;
      }();
    return *setup;
  }
};

void BM_OurClientUplink(benchmark::State& state) {
  Setup& s = Setup::Get();
  const auto n = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    std::uint32_t received = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i - received >= kWindow) {
        if (!s.queue->Pop()) Panic("bench: queue closed");
        ++received;
      }
      // The record is built and encoded per message, as an application would.
      if (auto token = s.publisher->PublishUplink(Record(i)); !token->Wait() || token->Error()) {
        Panic("bench: publish failed");
      }
    }
    while (received < n) {
      auto got = s.queue->Pop();
      if (!got) Panic("bench: queue closed");
      benchmark::DoNotOptimize(*got);
      ++received;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_OurClientUplink)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Bare paho: the same payload bytes on the same broker, delivered to a callback that counts them.
void BM_BarePahoUplink(benchmark::State& state) {
  Setup& s = Setup::Get();
  const auto n = static_cast<std::uint32_t>(state.range(0));
  const std::string uri = "tcp://" + s.broker->PlainAddress();
  const std::string topic = std::string(kAppID) + "/devices/bare/up";
  std::string payload = *Record(0).MarshalJSON();

  std::mutex mu;
  std::condition_variable cv;
  std::uint32_t arrived = 0;
  ::mqtt::async_client sub(uri, "bare-sub", static_cast<::mqtt::iclient_persistence*>(nullptr));
  ::mqtt::async_client pub(uri, "bare-pub", static_cast<::mqtt::iclient_persistence*>(nullptr));
  sub.set_message_callback([&](::mqtt::const_message_ptr msg) {
    benchmark::DoNotOptimize(msg->get_payload_str().size());
    {
      std::lock_guard lock(mu);
      ++arrived;
    }
    cv.notify_one();
  });
  ::mqtt::connect_options opts;
  opts.set_user_name(kAppID);
  opts.set_password(kAppKey);
  opts.set_clean_session(true);
  sub.connect(opts)->wait();
  pub.connect(opts)->wait();
  sub.subscribe(topic, 0)->wait();

  for (auto _ : state) {
    {
      std::lock_guard lock(mu);
      arrived = 0;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return i - arrived < kWindow; });
      }
      pub.publish(topic, payload.data(), payload.size(), 0, false)->wait();
    }
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return arrived >= n; });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  pub.disconnect()->wait();
  sub.disconnect()->wait();
}
BENCHMARK(BM_BarePahoUplink)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trevalon::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  trevalon::bench::Setup::Stop();
  return 0;
}
