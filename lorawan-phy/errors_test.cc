/*
 * Walks through the error codes and checks that each has one lasting error with a text of its own,
 * equal to no other code's.
 */
#include "lorawan-phy/errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace trevalon::phy {
namespace {

TEST(ErrorsTest, EachCodeIsOnePlainErrorOfItsOwn) {
  std::set<std::string> texts;
  // Relies on the codes running from 0 without gaps and on kCrypto being last.
  for (int i = 0; i <= static_cast<int>(ErrorCode::kCrypto); ++i) {
    const auto code = static_cast<ErrorCode>(i);
    SCOPED_TRACE(i);
    const Error& err = Err(code);
    ASSERT_TRUE(err);
    EXPECT_EQ(&Err(code), &err);
    EXPECT_TRUE(err == code);
    EXPECT_FALSE(Error::Plain(err.Text()) == code) << "compared by identity, not by text";
    EXPECT_FALSE(err.Where().has_value());
    EXPECT_EQ(err.Kind(), ErrorKind::kNone);
    EXPECT_EQ(err.Text().rfind("lorawan: ", 0), 0U) << err.Text();
    EXPECT_TRUE(texts.insert(err.Text()).second) << "a second code with " << err.Text();
    // Looking back at the earlier codes covers each pair once.
    for (int j = 0; j < i; ++j) EXPECT_FALSE(err == static_cast<ErrorCode>(j)) << j;
  }
}

}  // namespace
}  // namespace trevalon::phy
