// A real mosquitto broker for tests and benchmarks: started on free loopback ports with one plain
// and one TLS listener, a password file of the given users, an ACL that limits each user to the
// topics under its own name, and a CA and server certificate made at start.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit::process {
class CleanupOnSignal;
}  // namespace trevalon::testkit::process

namespace trevalon::testkit::mosquitto {

// A broker account: for an application, its ID as user name and its access key as password.
struct MosquittoUser {
  std::string username;
  std::string password;
};

struct MosquittoOptions {
  std::vector<MosquittoUser> users{};
  // The names that the TLS listener's certificate carries.
  std::vector<std::string> dns_names{"localhost"};
  std::vector<std::string> ip_addresses{"127.0.0.1"};
};

// Owns the broker process and its state directory; the destructor stops the process (by its id) and
// removes the directory. The broker is killed as well when the thread that started (or restarted)
// it ends, so it never outlives a test process that was killed: start it on a thread that lives as
// long as the fixture, such as the test's main thread. SIGTERM or SIGINT to the process kills the
// broker and removes the directory before the process ends (CleanupOnSignal); a test killed by
// SIGKILL leaves the directory behind.
class Mosquitto {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Mosquitto>> Start(const MosquittoOptions& options);
  ~Mosquitto();
  Mosquitto(const Mosquitto&) = delete;
  Mosquitto& operator=(const Mosquitto&) = delete;

  // "127.0.0.1:port" of the plain listener and of the TLS listener.
  std::string PlainAddress() const;
  std::string TLSAddress() const;
  std::uint16_t PlainPort() const { return plain_port_; }
  std::uint16_t TLSPort() const { return tls_port_; }
  // The CA certificate (PEM) that signed the TLS listener's certificate.
  const std::string& CACertificate() const { return ca_pem_; }

  // What the broker logged so far (connections, refusals, dropped clients).
  std::string Log() const;

  // Stops the broker process and waits for its end; its clients see the connection drop.
  [[nodiscard]] Error Stop();
  // Starts the broker again on the same ports with the same files, and waits until both listeners
  // accept connections.
  [[nodiscard]] Error Restart();
  bool Running() const { return pid_ > 0; }
  // The broker's process id while it runs, or -1.
  pid_t Pid() const { return pid_; }

 private:
  Mosquitto() = default;
  [[nodiscard]] Error Launch();

  std::filesystem::path dir_;
  std::unique_ptr<process::CleanupOnSignal> cleanup_;  // the directory and the process, on a signal
  std::string ca_pem_;
  std::uint16_t plain_port_ = 0;
  std::uint16_t tls_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace trevalon::testkit::mosquitto
