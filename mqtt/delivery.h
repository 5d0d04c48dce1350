// The client's own delivery thread: the library's receiving thread hands a large message over and
// goes back to reading, so that decoding it, and the subscribers' handlers, never hold up the
// library's keep-alive; a small one it handles itself when nothing waits, which saves the
// hand-over.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace trevalon::mqtt {

// Runs tasks one after the other, in the order given, on the caller's thread or on one thread of
// its own that the first handed-over task starts. Thread-safe.
class Delivery {
 public:
  // At most `budget` bytes of tasks wait (a task is taken into an empty queue whatever its size).
  explicit Delivery(std::size_t budget);
  // Stop().
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Runs `task`, which counts `size` bytes: on the calling thread when `here` is set and no task
  // runs or waits, else queued for the delivery thread. While the waiting tasks would exceed the
  // budget, it waits until the thread has taken enough of them: memory stays bounded when the
  // handlers fall behind, and the caller waits no longer than the handling of the tasks ahead.
  // Once stopped, it drops the task.
  void Run(std::size_t size, bool here, std::function<void()> task);

  // Runs the waiting tasks to the end and ends the thread; later tasks are dropped. Called from a
  // running task (one that ends the client), it drops the waiting tasks instead and lets the thread
  // end once that task returns.
  void Stop();

 private:
  struct State;
  static void Work(const std::shared_ptr<State>& state);

  const std::shared_ptr<State> state_;
  std::thread thread_;  // started by the first handed-over task; written and read under the lock
};

}  // namespace trevalon::mqtt
