#include "testing/mosquitto/mosquitto.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevalon::testkit {
namespace {

bool Accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

TEST(Mosquitto, ListensOnBothPortsAndRestartsOnTheSamePorts) {
  auto broker = Mosquitto::Start({.users = {{.username = "app1", .password = "key1"}}});
  ASSERT_TRUE(broker.ok()) << broker.error().Text();
  Mosquitto& m = **broker;
  EXPECT_NE(m.PlainPort(), m.TLSPort());
  EXPECT_TRUE(Accepts(m.PlainPort()));
  EXPECT_TRUE(Accepts(m.TLSPort()));
  EXPECT_NE(m.CACertificate().find("BEGIN CERTIFICATE"), std::string::npos);

  ASSERT_FALSE(m.Stop());
  EXPECT_FALSE(m.Running());
  EXPECT_FALSE(Accepts(m.PlainPort()));
  ASSERT_FALSE(m.Restart());
  EXPECT_TRUE(Accepts(m.PlainPort()));
  EXPECT_TRUE(Accepts(m.TLSPort()));
}

}  // namespace
}  // namespace trevalon::testkit
