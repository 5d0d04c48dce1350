// The trevalon executable.
#include <absl/synchronization/mutex.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "main/command.h"
#include "main/console.h"

int main(int argc, char** argv) {
  // Debian's absl is built with its debug checks, under which every lock the gRPC library takes
  // is entered into a global graph of lock order, for a report of a possible deadlock: about a
  // tenth of the instructions of each call. The command has no use for that report.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  // A closed output pipe ("trevalon ... | head") must not end the run between the write to the
  // target and the delete from the source: writes to it fail and are dropped, the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread starts, so that every thread leaves the two signals to the watcher.
  trevalon::main::FlushConsoleOnSignals();
  trevalon::main::Init();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = trevalon::main::Run(args);
  // The gRPC library may still be shutting a failed connection down on its own threads, in the
  // middle of a TLS handshake; the exit handlers (OpenSSL's clean-up among them) must not run
  // under it. Everything of ours is closed by now; the lines still held are written.
  trevalon::main::FlushConsole();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
