// Runs a program to its end for the end-to-end tests and the benchmarks: its standard output and
// standard error are captured, its environment is exactly the one given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit::process {

struct ProcessResult {
  // The exit status; 128 + the signal number when a signal ended the program.
  int exit_status = 0;
  std::string standard_output;
  std::string standard_error;
  // True when the program outran `limit` and was killed.
  bool killed = false;
};

struct ProcessOptions {
  // Arguments after the program's name.
  std::vector<std::string> arguments{};
  // The whole environment, as NAME=value entries.
  std::vector<std::string> environment{};
  // A program that has not ended by then is killed, so a hanging program cannot stop a test run.
  std::chrono::seconds limit{120};
};

// Starts `program` and waits for its end. Fails only when the program cannot be started.
[[nodiscard]] Result<ProcessResult> RunProcess(const std::string& program,
                                               const ProcessOptions& options);

// Starts the program argv[0] with the arguments and the environment given (both null-terminated),
// its standard input on /dev/null and its standard output and error on `out_fd` and `err_fd`.
// The program gets SIGKILL when the calling thread ends, so that it never outlives a test process,
// however that ends (a signal, an abort, an exit that runs no destructors). Returns its process id,
// or -1 with `*error` set to the errno of the step that failed (the child, if any, reaped).
pid_t StartChild(char* const* argv, char* const* envp, int out_fd, int err_fd, int* error);

// The lines of a text without their line ends; a last line without line end counts too.
std::vector<std::string> Lines(const std::string& text);

}  // namespace trevalon::testkit::process
