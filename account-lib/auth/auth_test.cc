/*
 * Checks that the public strategy is one shared object whatever the scope, and that it leaves a
 * request as it was.
 */
#include "account-lib/auth/auth.h"

#include <gtest/gtest.h>

namespace trevalon::account::auth {
namespace {

TEST(Public, IsTheSameStrategyInEveryScope) {
  const StrategyPtr& strategy = Public();
  ASSERT_NE(strategy, nullptr);
  for (const char* scope : {"", "apps:source-app", "gateways", "anything at all"}) {
    SCOPED_TRACE(scope);
    // Compares pointers, so an equal but separate strategy object would fail.
    EXPECT_EQ(strategy->WithScope(scope), strategy);
  }
}

TEST(Public, LeavesTheRequestUnchanged) {
  Request request{"GET", "https://account.vornakel.example/api/v2/applications", {{"A", "b"}}};
  // A copy taken beforehand, since DecorateRequest() works on the request in place.
  const Request before = request;
  Public()->DecorateRequest(request);
  EXPECT_EQ(request.method, before.method);
  EXPECT_EQ(request.url, before.url);
  EXPECT_EQ(request.headers, before.headers);
}

}  // namespace
}  // namespace trevalon::account::auth
