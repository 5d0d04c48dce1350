/*
 * Checks that an ended token answers at once and that a completable one reports completion and its
 * error, both from a single thread and across two.
 */
#include "mqtt/tokens.h"

#include <gtest/gtest.h>

#include <thread>

namespace trevalon::mqtt {
namespace {

TEST(SimpleToken, HasEndedAtOnce) {
  const Error err = Error::New("failed");
  SimpleToken token(err);
  EXPECT_TRUE(token.Wait());
  EXPECT_TRUE(token.WaitTimeout(std::chrono::nanoseconds(0)));
  EXPECT_EQ(token.Error(), err);
}

TEST(CompletableToken, TimeoutBeforeCompletionLeavesItNotReady) {
  CompletableToken token;
  EXPECT_FALSE(token.WaitTimeout(std::chrono::milliseconds(1)));
  EXPECT_FALSE(token.Error());
  const Error err = Error::New("last");
  token.SetError(err);
  token.FlowComplete();
  // A zero timeout is enough here: wait_for tests the predicate before it gives up, and complete_
  // is already true.
  EXPECT_TRUE(token.WaitTimeout(std::chrono::milliseconds(0)));
  EXPECT_TRUE(token.Wait());
  EXPECT_EQ(token.Error(), err);
}

TEST(CompletableToken, WaitReturnsOnceAnotherThreadCompletes) {
  CompletableToken token;
  std::thread completer([&token] { token.FlowComplete(); });
  // Holds in either order: if the completer ran first, the predicate is true and Wait does not
  // sleep.
  EXPECT_TRUE(token.Wait());
  completer.join();
  token.FlowComplete();  // a second completion does nothing
  EXPECT_TRUE(token.Wait());
  EXPECT_FALSE(token.Error());
}

}  // namespace
}  // namespace trevalon::mqtt
