#include "testing/process/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace trevalon::testkit::process {
namespace {

enum SlotState : int { kFree, kFilling, kLive };

// Fixed storage, so that the handler reads it without allocating or locking.
struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> child{-1};
  char dir[PATH_MAX] = {};
};
Slot slots[32];

// Only system calls: the handler may have interrupted anything, malloc included.
void RemoveDir(const char* dir) {
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(dirent64) char buf[4096];
    ssize_t n = 0;
    while ((n = ::getdents64(fd, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          (void)::unlinkat(fd, entry->d_name, 0);
        }
      }
    }
    ::close(fd);
  }
  (void)::rmdir(dir);
}

extern "C" void OnSignal(int sig) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != kLive) continue;
    // First the child, which may hold files of the directory open.
    if (const pid_t child = slot.child.load(); child > 0) (void)::kill(child, SIGKILL);
    RemoveDir(slot.dir);
  }
  // Ends the process by the same signal once the handler returns (it is blocked until then).
  (void)::signal(sig, SIG_DFL);
  (void)::raise(sig);
}

void InstallOnce() {
  static const bool installed = [] {
    for (const int sig : {SIGTERM, SIGINT}) {
      struct sigaction old = {};
      if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action = {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      (void)::sigaction(sig, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

CleanupOnSignal::CleanupOnSignal(const std::filesystem::path& dir) {
  const std::string& text = dir.native();
  if (text.empty() || text.size() >= PATH_MAX) return;
  InstallOnce();
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].dir, text.c_str(), text.size() + 1);
    slots[i].child = -1;
    slots[i].state.store(kLive, std::memory_order_release);
    slot_ = i;
    return;
  }
}

CleanupOnSignal::~CleanupOnSignal() {
  if (slot_ >= 0) slots[slot_].state.store(kFree, std::memory_order_release);
}

void CleanupOnSignal::SetChild(pid_t pid) {
  if (slot_ >= 0) slots[slot_].child = pid;
}

}  // namespace trevalon::testkit::process
