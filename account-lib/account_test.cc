/*
 * Checks a new handle's defaults and the chaining of its setters, without sending a request.
 */
#include "account-lib/account.h"

#include <gtest/gtest.h>

namespace trevalon::account {
namespace {

TEST(Account, StartsWithThePublicStrategyAndNoHeaders) {
  // Nothing is sent when the handle is made, so an unreachable server is no error.
  auto account = Account::New("https://unreachable.invalid");
  EXPECT_EQ(account->server(), "https://unreachable.invalid");
  // Compares pointers, so it relies on auth::Public() giving an equal one at each call.
  EXPECT_EQ(account->strategy(), auth::Public());
  EXPECT_NE(account->logger(), nullptr);
  EXPECT_TRUE(account->headers().empty());
}

TEST(Account, ChainsItsSettingsOnTheSameHandle) {
  auto account = Account::New("https://account.vornakel.example");
  auto logger = log::Noop();
  // The second "X-One" replaces the first, hence the single entry "2" expected below.
  Account& same = account->WithLogger(logger).WithHeader("X-One", "1").WithHeader("X-One", "2");
  // Equal addresses show that the setters return the handle itself, not a copy.
  EXPECT_EQ(&same, account.get());
  EXPECT_EQ(account->logger(), logger);
  EXPECT_EQ(account->headers(), (std::map<std::string, std::string>{{"X-One", "2"}}));
  EXPECT_EQ(&account->WithAuth(auth::Public()), account.get());
}

}  // namespace
}  // namespace trevalon::account
