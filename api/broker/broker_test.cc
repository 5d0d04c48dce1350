#include "api/broker/broker.h"

#include <gtest/gtest.h>

#include "api/broker/init.h"
#include "api/wire/conformance/conformance.h"

namespace trevalon::api::broker {
namespace {

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(BrokerTest, Conformance) { wire::conformance::CheckPackage("broker."); }

}  // namespace
}  // namespace trevalon::api::broker
