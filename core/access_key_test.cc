/*
 * Pins down the JSON form of AccessKey in both directions and the exact matching of rights.
 */
#include "core/access_key.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon::core {
namespace {

TEST(AccessKey, WritesNameKeyAndRightsAlways) {
  AccessKey key{"default key", "vkl-account-v2.secret", {"settings", "devices"}};
  auto text = key.MarshalJSON();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(
      *text,
      R"({"name":"default key","key":"vkl-account-v2.secret","rights":["settings","devices"]})");
  EXPECT_EQ(*AccessKey().MarshalJSON(), R"({"name":"","key":"","rights":null})");

  AccessKey back;
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here demands success.
  ASSERT_FALSE(back.UnmarshalJSON(*text));
  EXPECT_EQ(back, key);
  // A null empties the list that the earlier read filled, while the absent "name" leaves its field
  // alone.
  ASSERT_FALSE(back.UnmarshalJSON(R"({"rights":null})"));
  EXPECT_TRUE(back.Rights.empty());
  EXPECT_EQ(back.Name, "default key");
  // A bad element is reported against the whole field, not by its index.
  EXPECT_EQ(back.UnmarshalJSON(R"({"rights":[1]})").Text(),
            "json: cannot unmarshal number into field AccessKey.rights of type []Right");
}

TEST(AccessKey, HasRightComparesExactly) {
  AccessKey key{"k", "v", {"settings"}};
  EXPECT_TRUE(key.HasRight("settings"));
  EXPECT_FALSE(key.HasRight("Settings"));
  EXPECT_FALSE(key.HasRight("settings "));
  EXPECT_FALSE(AccessKey().HasRight("settings"));
  EXPECT_EQ(Right("devices").String(), "devices");
}

}  // namespace
}  // namespace trevalon::core
