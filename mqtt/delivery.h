// The client's own delivery thread: the library's receiving thread hands every message over and
// goes back to reading, so that decoding a large message, and the subscribers' handlers, never hold
// up the library's keep-alive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace trevalon::mqtt {

// Runs tasks one after the other, in the order posted, on one thread that the first task starts.
// Thread-safe.
class Delivery {
 public:
  // At most `budget` bytes of tasks wait (a task is taken into an empty queue whatever its size).
  explicit Delivery(std::size_t budget);
  // Stop().
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Queues `task`, which counts `size` bytes. While the waiting tasks would exceed the budget, it
  // waits until the thread has taken enough of them: memory stays bounded when the handlers fall
  // behind, and the caller waits no longer than the handling of the tasks ahead. Once stopped, it
  // drops the task.
  void Post(std::size_t size, std::function<void()> task);

  // Runs the waiting tasks to the end and ends the thread; later tasks are dropped. Called on the
  // delivery thread itself (a task that ends the client), it drops the waiting tasks instead and
  // lets the thread end once the running task returns.
  void Stop();

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);

  const std::shared_ptr<State> state_;
  std::thread thread_;  // started by the first Post; written and read under the state's lock
};

}  // namespace trevalon::mqtt
