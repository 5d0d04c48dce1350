#include "mqtt/delivery.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace trevalon::mqtt {

// Shared with the thread, which may outlive the Delivery when a task ended its client.
struct Delivery::State {
  explicit State(std::size_t b) : budget(b) {}

  const std::size_t budget;
  std::mutex mu;
  std::condition_variable work;  // a task came, a task ended, or stopping
  std::condition_variable room;  // the thread took a task, or stopping
  std::deque<std::pair<std::size_t, std::function<void()>>> tasks;
  std::size_t waiting = 0;  // the bytes of `tasks`
  bool busy = false;        // a task runs, here or on the thread: the next one waits for it
  std::thread::id runner;   // the thread of the running task
  bool stopping = false;

  bool Fits(std::size_t size) const {
    return waiting == 0 || (waiting <= budget && size <= budget - waiting);
  }
};

Delivery::Delivery(std::size_t budget) : state_(std::make_shared<State>(budget)) {}

Delivery::~Delivery() { Stop(); }

void Delivery::Run(std::size_t size, bool here, std::function<void()> task) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  if (here && !s.busy && s.tasks.empty() && !s.stopping) {
    s.busy = true;
    s.runner = std::this_thread::get_id();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    s.busy = false;
    const bool wake = !s.tasks.empty() || s.stopping;
    lock.unlock();
    if (wake) s.work.notify_one();
    return;
  }
  s.room.wait(lock, [&] { return s.stopping || s.Fits(size); });
  if (s.stopping) return;
  s.tasks.emplace_back(size, std::move(task));
  s.waiting += size;
  if (!thread_.joinable()) thread_ = std::thread(Work, state_);
  lock.unlock();
  s.work.notify_one();
}

void Delivery::Stop() {
  State& s = *state_;
  std::deque<std::pair<std::size_t, std::function<void()>>> dropped;
  bool from_task = false;
  {
    std::lock_guard lock(s.mu);
    if (s.stopping) return;
    s.stopping = true;
    // A task that stops its own delivery: what waits behind it would outlive its client.
    from_task = s.busy && s.runner == std::this_thread::get_id();
    if (from_task) {
      dropped.swap(s.tasks);
      s.waiting = 0;
    }
  }
  s.work.notify_all();
  s.room.notify_all();
  // No task starts the thread from here on, so thread_ is read safely.
  if (!thread_.joinable()) return;
  if (from_task) {
    thread_.detach();  // it ends once the running task returns
  } else {
    thread_.join();
  }
}

void Delivery::Work(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock lock(s.mu);
  for (;;) {
    s.work.wait(lock, [&] { return !s.busy && (s.stopping || !s.tasks.empty()); });
    if (s.tasks.empty()) return;
    std::function<void()> task = std::move(s.tasks.front().second);
    s.waiting -= s.tasks.front().first;
    s.tasks.pop_front();
    s.busy = true;
    s.runner = std::this_thread::get_id();
    lock.unlock();
    s.room.notify_all();
    task();
    task = nullptr;  // what it holds goes before the next task runs
    lock.lock();
    s.busy = false;
  }
}

}  // namespace trevalon::mqtt
