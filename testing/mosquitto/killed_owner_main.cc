// Starts a broker, prints "pid N" for it and ends by the signal its argument names ("TERM", "INT";
// none: SIGKILL, which runs no handler and no destructor): what is left of the broker and its
// directory afterwards is what a test process ended that way would leave.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "testing/mosquitto/mosquitto.h"

int main(int argc, char** argv) {
  int sig = SIGKILL;
  if (argc > 1 && std::strcmp(argv[1], "TERM") == 0) sig = SIGTERM;
  if (argc > 1 && std::strcmp(argv[1], "INT") == 0) sig = SIGINT;
  auto broker = trevalon::testkit::mosquitto::Mosquitto::Start({});
  if (!broker.ok()) {
    std::fprintf(stderr, "%s\n", broker.error().Text().c_str());
    return 1;
  }
  std::printf("pid %d\n", static_cast<int>((*broker)->Pid()));
  std::fflush(stdout);
  ::raise(sig);
  return 2;
}
