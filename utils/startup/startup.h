// Package start-ups: each package's Init() runs its work once per process. A second request does
// nothing; a request made while the start-up runs on the same thread (a cycle) stops the process;
// a request from another thread waits until the first one has finished.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include "utils/errors/error.h"

namespace trevalon {

class Startup {
 public:
  constexpr Startup() = default;
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  template <class F>
  void Run(std::string_view package, F&& work) {
    if (done_.load(std::memory_order_acquire)) return;
    if (runner_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
      StartupCycle(package);
    }
    std::lock_guard lock(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    runner_.store(std::this_thread::get_id(), std::memory_order_release);
    work();
    runner_.store(std::thread::id(), std::memory_order_release);
    done_.store(true, std::memory_order_release);
  }

  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  [[noreturn]] static void StartupCycle(std::string_view package) {
    std::string message = "start-up of ";
    message.append(package).append(" requested while it runs");
    Panic(message);
  }

  std::mutex mu_;
  std::atomic<bool> done_{false};
  std::atomic<std::thread::id> runner_{};
};

}  // namespace trevalon
