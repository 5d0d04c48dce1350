/*
 * Plays the broker side of MQTT on a loopback socket and adds the script's bytes to its answers.
 * Start binds the listener and starts one thread; Serve accepts a connection there and hands it to
 * Session, which cuts the byte stream into packets and answers them by type. The owner's thread
 * and the serving thread share stop_ and connections_, both atomic. The waits for input are short
 * polls, so that the destructor can set stop_ and join.
 */
#include "testing/mosquitto/scripted_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trevalon::testkit::mosquitto {
namespace {

constexpr int kMaxConnections = 64;
constexpr int kPollMillis = 50;

constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kSubscribe = 8;
constexpr std::uint8_t kUnsubscribe = 10;
constexpr std::uint8_t kPingReq = 12;
constexpr std::uint8_t kDisconnect = 14;

// Writes the remaining length in groups of 7 bits, lowest first, with the top bit set when another
// group follows. A body of 321 bytes gives 0xC1 0x02 (65 + 2 * 128); an empty body still gets one
// length byte, 0.
std::string Packet(std::uint8_t first, const std::string& body) {
  std::string out(1, static_cast<char>(first));
  std::size_t n = body.size();
  do {
    auto digit = static_cast<std::uint8_t>(n % 128);
    n /= 128;
    if (n > 0) digit |= 0x80;
    out.push_back(static_cast<char>(digit));
  } while (n > 0);
  return out + body;
}

std::string U16(std::size_t v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<ScriptedBroker>> ScriptedBroker::Start(BrokerScript script) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::New(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The text is made before close, which may change errno.
    Error err = Error::New(std::string("listen: ") + std::strerror(errno));
    ::close(fd);
    return err;
  }
  std::unique_ptr<ScriptedBroker> broker(
      new ScriptedBroker(std::move(script), fd, ntohs(addr.sin_port)));
  // The thread holds a plain pointer, valid because the destructor joins the thread before the
  // object goes.
  broker->thread_ = std::thread([b = broker.get()] { b->Serve(); });
  return broker;
}

ScriptedBroker::ScriptedBroker(BrokerScript script, int listener, std::uint16_t port)
    : script_(std::move(script)), listener_(listener), port_(port) {}

ScriptedBroker::~ScriptedBroker() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string ScriptedBroker::Publish(const std::string& topic, const std::string& payload) {
  return Packet(0x30, U16(topic.size()) + topic + payload);
}

void ScriptedBroker::Serve() {
  while (!stop_ && connections_ < kMaxConnections) {
    pollfd p{.fd = listener_, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, kPollMillis) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    Session(fd);
    ::close(fd);
  }
}

void ScriptedBroker::Session(int fd) {
  std::string in;
  char buf[4096];
  while (!stop_) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, kPollMillis) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, static_cast<std::size_t>(n));
    // Every complete packet in the buffer.
    while (true) {
      std::size_t length = 0;
      std::size_t pos = 1;
      int shift = 0;
      bool complete_header = false;
      while (pos < in.size() && pos <= 4) {
        const auto digit = static_cast<std::uint8_t>(in[pos++]);
        length |= static_cast<std::size_t>(digit & 0x7F) << shift;
        shift += 7;
        if ((digit & 0x80) == 0) {
          complete_header = true;
          break;
        }
      }
      // A partial packet stays in the buffer untouched, and its header is read again after the
      // next recv.
      if (!complete_header || in.size() < pos + length) break;
      const auto type = static_cast<std::uint8_t>(static_cast<std::uint8_t>(in[0]) >> 4);
      const std::string body = in.substr(pos, length);
      in.erase(0, pos + length);
      bool ok = true;
      switch (type) {
        case kConnect:
          // The length is given because the bytes hold NULs, at which a C string would end.
          ok =
              SendAll(fd, std::string("\x20\x02\x00\x00", 4)) && SendAll(fd, script_.after_connack);
          break;
        case kSubscribe: {
          // One granted QoS 0 per topic filter that follows the packet identifier.
          std::string granted;
          // For the body 00 01 00 03 a/b 00, at starts at 2, the filter's length is 3, and at
          // moves to 2 + 2 + 3 + 1 = 8, the end, so one byte is granted.
          for (std::size_t at = 2; at + 2 <= body.size();) {
            const std::size_t len = (std::size_t{static_cast<std::uint8_t>(body[at])} << 8) |
                                    static_cast<std::uint8_t>(body[at + 1]);
            at += 2 + len + 1;
            granted.push_back('\0');
          }
          ok = SendAll(fd, Packet(0x90, body.substr(0, 2) + granted)) &&
               SendAll(fd, script_.after_suback);
          break;
        }
        case kUnsubscribe:
          ok = SendAll(fd, Packet(0xB0, body.substr(0, 2)));
          break;
        case kPingReq:
          ok = SendAll(fd, std::string("\xD0\x00", 2));
          break;
        case kDisconnect:
          return;
        default:
          break;
      }
      if (!ok) return;
    }
  }
}

}  // namespace trevalon::testkit::mosquitto
