#include "api/wire/registry.h"

#include <gtest/gtest.h>

namespace trevalon::api::wire {
namespace {

constexpr EnumValue kShades[] = {{"LIGHT", 0}, {"DARK", 1}};

TEST(RegistryTest, AnEnumerationRegistersOnce) {
  RegisterEnum("registrytest.Shade", kShades);
  EXPECT_EQ(EnumValueOf("registrytest.Shade", "DARK"), 1);
  EXPECT_EQ(EnumNameOf("registrytest.Shade", 0), "LIGHT");
  // The stop prints the text alone, nothing in front of it.
  EXPECT_DEATH(RegisterEnum("registrytest.Shade", kShades),
               "^proto: duplicate enum registered: registrytest\\.Shade\n$");
}

}  // namespace
}  // namespace trevalon::api::wire
