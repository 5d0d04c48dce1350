// Starts a broker, prints "pid N" for it and ends by SIGKILL, which runs no destructor: what is
// left of the broker afterwards is what a test process that was killed would leave.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "testing/mosquitto/mosquitto.h"

int main() {
  auto broker = trevalon::testkit::Mosquitto::Start({});
  if (!broker.ok()) {
    std::fprintf(stderr, "%s\n", broker.error().Text().c_str());
    return 1;
  }
  std::printf("pid %d\n", static_cast<int>((*broker)->Pid()));
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
  return 2;
}
