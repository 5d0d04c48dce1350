/*
 * These tests follow contexts through cancellation, deadlines, waiting, callbacks and the values
 * they carry to children. They build small parent and child chains and check which members end and
 * with which error. Long timeouts of an hour stand for waits that must be cut short, so a lost
 * cancellation shows up as a hang.
 */
#include "shared-utils/context/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace trevalon::context {
namespace {

TEST(Context, ItsErrorsAreThePlatformsAndRecordNoPlace) {
  // A logged error with a place gets a "source" field; these two come from no line of ours.
  EXPECT_EQ(ErrCanceled().Text(), "context canceled");
  EXPECT_EQ(ErrDeadlineExceeded().Text(), "context deadline exceeded");
  EXPECT_FALSE(ErrCanceled().Where());
  EXPECT_FALSE(ErrDeadlineExceeded().Where());
}

TEST(Context, BackgroundNeverEnds) {
  Context ctx;
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.Deadline().has_value());
  EXPECT_EQ(ctx.OutgoingMetadata(), nullptr);
  EXPECT_EQ(ctx.GetPeer(), nullptr);
}

TEST(Context, CancelEndsTheContextAndItsChildrenButNotItsParent) {
  auto [parent, cancel_parent] = Context().WithCancel();
  auto [child, cancel_child] = parent.WithCancel();
  // This context shares the node of child instead of getting its own, so cancel_child ends both at
  // once.
  Context grandchild = child.WithOutgoingMetadata(Metadata{{"key", "k"}});
  cancel_child();
  EXPECT_EQ(child.Err(), ErrCanceled());
  EXPECT_EQ(grandchild.Err(), ErrCanceled());
  EXPECT_FALSE(parent.Err());
  // Made while the parent is live, late is reached through the parent's list of children; after,
  // made below from the cancelled parent, is cancelled during its creation.
  auto [late, cancel_late] = parent.WithCancel();
  cancel_parent();
  EXPECT_EQ(late.Err(), ErrCanceled());
  EXPECT_EQ(ErrCanceled().Text(), "context canceled");
  cancel_parent();  // a second call does nothing
  auto [after, cancel_after] = parent.WithCancel();
  EXPECT_EQ(after.Err(), ErrCanceled());
}

TEST(Context, DeadlineTakesTheEarlierOfParentAndChild) {
  auto now = Clock::now();
  auto [parent, c1] = Context().WithDeadline(now + std::chrono::hours(1));
  auto [later, c2] = parent.WithDeadline(now + std::chrono::hours(2));
  auto [earlier, c3] = parent.WithDeadline(now + std::chrono::minutes(1));
  EXPECT_EQ(*later.Deadline(), now + std::chrono::hours(1));
  EXPECT_EQ(*earlier.Deadline(), now + std::chrono::minutes(1));
  // No timer has to fire for a deadline already in the past: Err compares the clock, and Wait
  // returns at once.
  auto [past, c4] = Context().WithDeadline(now - std::chrono::seconds(1));
  EXPECT_EQ(past.Err(), ErrDeadlineExceeded());
  EXPECT_EQ(past.Err().Text(), "context deadline exceeded");
  EXPECT_EQ(past.Wait(), ErrDeadlineExceeded());
}

TEST(Context, WaitForEndsWhenTheContextIsCancelled) {
  auto [ctx, cancel] = Context().WithCancel();
  // The thread may cancel before or after WaitFor starts to wait. Both orders give the same
  // result, because the wait tests the flag under the lock before sleeping.
  std::thread t([cancel = cancel] { cancel(); });
  EXPECT_EQ(ctx.WaitFor(std::chrono::hours(1)), ErrCanceled());
  t.join();
  auto [live, cancel_live] = Context().WithCancel();
  // Running out the given time is not an error while the context itself is live.
  EXPECT_FALSE(live.WaitFor(std::chrono::nanoseconds(1)));
}

TEST(Context, OnCancelRunsOnceAndNotAfterTheRegistrationIsGone) {
  auto [ctx, cancel] = Context().WithCancel();
  int kept = 0;
  int dropped = 0;
  auto reg = ctx.OnCancel([&] { ++kept; });
  // The registration is destroyed before the cancel, which removes its callback from the node.
  ctx.OnCancel([&] { ++dropped; }).reset();
  cancel();
  cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  int late = 0;
  auto none = ctx.OnCancel([&] { ++late; });
  EXPECT_EQ(late, 1);  // already cancelled: runs at once
}

TEST(Context, CarriesMetadataAndPeerToChildren) {
  Context ctx = Context()
                    .WithOutgoingMetadata(Metadata{{"key", "k"}})
                    .WithPeer(Peer{"ipv4:1.2.3.4:5", "tls"});
  // WithTimeout goes through WithDeadline and WithCancel, which start from a copy of the parent,
  // so the metadata and peer pointers come along.
  auto [child, cancel] = ctx.WithTimeout(std::chrono::hours(1));
  ASSERT_NE(child.OutgoingMetadata(), nullptr);
  EXPECT_EQ(child.OutgoingMetadata()->Get("key"), std::vector<std::string>{"k"});
  ASSERT_NE(child.GetPeer(), nullptr);
  EXPECT_EQ(child.GetPeer()->address, "ipv4:1.2.3.4:5");
}

}  // namespace
}  // namespace trevalon::context
