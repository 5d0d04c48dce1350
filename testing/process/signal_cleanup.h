// What a test process leaves behind when SIGTERM or SIGINT ends it (a benchmark stopped by hand, a
// runner's time-out): the children and directories registered here are killed and removed before
// the process ends by that signal, as it would have without a handler. Destructors cover an
// ordinary end; after a SIGKILL the children still die (StartChild), but their directories stay.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace trevalon::testkit::process {

// One registration, for the life of the object. The handlers are installed by the first one, for
// each of the two signals that has no handler of the program's own; at most 32 registrations are
// live at once (further ones are not cleaned up on a signal).
class CleanupOnSignal {
 public:
  // `dir` is removed with the files in it (one level deep).
  explicit CleanupOnSignal(const std::filesystem::path& dir);
  ~CleanupOnSignal();
  CleanupOnSignal(const CleanupOnSignal&) = delete;
  CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;

  // The child to kill before the directory is removed; -1 for none.
  void SetChild(pid_t pid);

 private:
  int slot_ = -1;
};

}  // namespace trevalon::testkit::process
