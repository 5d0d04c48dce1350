#include "mqtt/delivery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace trevalon::mqtt {
namespace {

// A gate that a task waits at until the test opens it, and a record of the tasks that ran.
class Gate {
 public:
  void WaitOpen() {
    std::unique_lock lock(mu_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void WaitReached() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return reached_; });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Record(int n) {
    std::lock_guard lock(mu_);
    ran_.push_back(n);
  }
  std::vector<int> Ran() {
    std::lock_guard lock(mu_);
    return ran_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
  std::vector<int> ran_;
};

TEST(Delivery, RunsASmallTaskHereOnlyWhenNoneRunsOrWaits) {
  Gate gate;
  Delivery delivery(1024);
  std::thread::id ran_on;
  delivery.Run(1, true, [&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id()) << "nothing waited: run on the caller's thread";

  delivery.Run(1, false, [&] {
    gate.WaitOpen();
    gate.Record(1);
  });
  gate.WaitReached();
  // Behind a running task, a task that could run here waits its turn on the delivery thread.
  delivery.Run(1, true, [&] {
    ran_on = std::this_thread::get_id();
    gate.Record(2);
  });
  delivery.Run(1, true, [&] { gate.Record(3); });
  EXPECT_TRUE(gate.Ran().empty());
  gate.Open();
  delivery.Stop();  // runs what waits
  EXPECT_THAT(gate.Ran(), testing::ElementsAre(1, 2, 3));
  EXPECT_NE(ran_on, std::this_thread::get_id());
  delivery.Run(1, true, [&] { gate.Record(4); });
  EXPECT_THAT(gate.Ran(), testing::ElementsAre(1, 2, 3)) << "a task after Stop is dropped";
}

TEST(Delivery, ATaskThatStopsItsDeliveryDropsWhatWaitsAndEndsTheThread) {
  Gate gate;
  auto delivery = std::make_unique<Delivery>(1024);
  delivery->Run(1, false, [&] {
    gate.WaitOpen();
    delivery.reset();  // as a handler that drops the last reference to its client
    gate.Record(1);
  });
  gate.WaitReached();
  delivery->Run(1, false, [&] { gate.Record(2); });
  gate.Open();
  // The thread ends on its own; the waiting task never runs.
  for (int i = 0; i < 1000 && gate.Ran().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_THAT(gate.Ran(), testing::ElementsAre(1));
}

}  // namespace
}  // namespace trevalon::mqtt
