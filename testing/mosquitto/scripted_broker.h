// A minimal MQTT 3.1.1 broker on loopback that follows a script, for tests of what a client does
// with a broker that misbehaves: it accepts every CONNECT, acknowledges subscriptions and pings,
// and sends the script's bytes after the CONNACK and after each SUBACK. It routes no messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "utils/errors/error.h"

namespace trevalon::testkit::mosquitto {

struct BrokerScript {
  std::string after_connack{};  // sent right after every CONNACK
  std::string after_suback{};   // sent right after every SUBACK
};

class ScriptedBroker {
 public:
  // Listens on 127.0.0.1 on a free port; serves one connection at a time, at most a few dozen in
  // all, until it is destroyed.
  [[nodiscard]] static Result<std::unique_ptr<ScriptedBroker>> Start(BrokerScript script);
  ~ScriptedBroker();
  ScriptedBroker(const ScriptedBroker&) = delete;
  ScriptedBroker& operator=(const ScriptedBroker&) = delete;

  // "tcp://127.0.0.1:port".
  std::string URL() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  // The number of connections accepted so far.
  int Connections() const { return connections_.load(); }

  // A PUBLISH packet of QoS 0.
  static std::string Publish(const std::string& topic, const std::string& payload);

 private:
  ScriptedBroker(BrokerScript script, int listener, std::uint16_t port);
  void Serve();
  // Serves one connection until the client leaves or the broker stops.
  void Session(int fd);

  const BrokerScript script_;
  const int listener_;
  const std::uint16_t port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace trevalon::testkit::mosquitto
