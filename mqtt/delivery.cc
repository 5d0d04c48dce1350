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
  std::condition_variable work;  // a task came, or stopping
  std::condition_variable room;  // the thread took a task, or stopping
  std::deque<std::pair<std::size_t, std::function<void()>>> tasks;
  std::size_t waiting = 0;  // the bytes of `tasks`
  bool stopping = false;

  bool Fits(std::size_t size) const {
    return waiting == 0 || (waiting <= budget && size <= budget - waiting);
  }
};

Delivery::Delivery(std::size_t budget) : state_(std::make_shared<State>(budget)) {}

Delivery::~Delivery() { Stop(); }

void Delivery::Post(std::size_t size, std::function<void()> task) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  s.room.wait(lock, [&] { return s.stopping || s.Fits(size); });
  if (s.stopping) return;
  s.tasks.emplace_back(size, std::move(task));
  s.waiting += size;
  if (!thread_.joinable()) thread_ = std::thread(Run, state_);
  lock.unlock();
  s.work.notify_one();
}

void Delivery::Stop() {
  State& s = *state_;
  std::deque<std::pair<std::size_t, std::function<void()>>> dropped;
  {
    std::lock_guard lock(s.mu);
    if (s.stopping) return;
    s.stopping = true;
    // No Post starts the thread from here on, so thread_ is read safely below.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
      dropped.swap(s.tasks);
      s.waiting = 0;
    }
  }
  s.work.notify_all();
  s.room.notify_all();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Delivery::Run(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock lock(s.mu);
  for (;;) {
    s.work.wait(lock, [&] { return s.stopping || !s.tasks.empty(); });
    if (s.tasks.empty()) return;
    std::function<void()> task = std::move(s.tasks.front().second);
    s.waiting -= s.tasks.front().first;
    s.tasks.pop_front();
    lock.unlock();
    s.room.notify_all();
    task();
    task = nullptr;  // what it holds goes before the next task runs
    lock.lock();
  }
}

}  // namespace trevalon::mqtt
