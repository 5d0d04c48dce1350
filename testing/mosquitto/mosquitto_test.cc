#include "testing/mosquitto/mosquitto.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/process/process.h"

namespace trevalon::testkit::mosquitto {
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

// True once process `pid` has ended: it is gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  // The state follows the program's name, which is in parentheses and may hold anything.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return true;
  const char state = stat[name_end + 2];
  return state == 'Z' || state == 'X';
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

TEST(Mosquitto, DiesWithAKilledProcessThatStartedIt) {
  struct Row {
    const char* signal;  // the helper's argument
    int number;
    bool removes_directory;  // SIGKILL runs no handler
  };
  const Row rows[] = {
      {"KILL", SIGKILL, false},
      {"TERM", SIGTERM, true},
      {"INT", SIGINT, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signal);
    // The helper's broker makes its directory in a folder of this test, removed at the end.
    std::string tmp =
        (std::filesystem::temp_directory_path() / "trevalon-mosquitto-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmp.data()), nullptr);
    auto result = process::RunProcess(TREVALON_KILLED_OWNER,
                                      {.arguments = {row.signal},
                                       .environment = {"TMPDIR=" + tmp},
                                       .limit = std::chrono::seconds(60)});
    ASSERT_TRUE(result.ok()) << result.error().Text();
    EXPECT_EQ(result->exit_status, 128 + row.number) << result->standard_error;
    int pid = -1;
    ASSERT_EQ(std::sscanf(result->standard_output.c_str(), "pid %d", &pid), 1)
        << result->standard_output << result->standard_error;
    ASSERT_GT(pid, 0);

    // The signal to the broker comes asynchronously: look a bounded number of times.
    bool ended = Ended(pid);
    for (int i = 0; i < 1000 && !ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = Ended(pid);
    }
    if (!ended) ::kill(pid, SIGKILL);  // nothing is left running, whatever the outcome
    EXPECT_TRUE(ended) << "broker " << pid << " outlived the process that started it";
    if (row.removes_directory) {
      EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the broker's directory was left in " << tmp;
    }
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
}

}  // namespace
}  // namespace trevalon::testkit::mosquitto
