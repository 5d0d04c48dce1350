#include "api/wire/registry.h"

#include <gtest/gtest.h>

namespace trevalon::api::wire {
namespace {

constexpr EnumValue kShades[] = {{"LIGHT", 0}, {"DARK", 1}};

TEST(RegistryTest, AnEnumerationRegistersOnce) {
  RegisterEnum("registrytest.Shade", kShades);
  EXPECT_EQ(EnumValueOf("registrytest.Shade", "DARK"), 1);
  EXPECT_EQ(EnumNameOf("registrytest.Shade", 0), "LIGHT");
  EXPECT_DEATH(RegisterEnum("registrytest.Shade", kShades),
               "panic: proto: duplicate enum registered: registrytest.Shade");
}

}  // namespace
}  // namespace trevalon::api::wire
