/*
 * Checks ValidID against a table of forms, and the status and text that CheckID gives for an empty
 * ID.
 */
#include "testing/network/ids.h"

#include <gtest/gtest.h>

namespace trevalon::testkit::network {
namespace {

TEST(ValidID, AcceptsTheNetworksIDForm) {
  struct Row {
    const char* id;
    bool valid;
  };
  // The last two rows lie on both sides of the upper limit: 37 digits are a first one and 36
  // groups, one too many, and 36 digits give the 35 allowed.
  const Row rows[] = {
      {"ab", true},
      {"a", false},
      {"", false},
      {"app-1", true},
      {"app_1", true},
      {"app--1", false},
      {"-app", false},
      {"app-", false},
      {"App", false},
      {"a b", false},
      {"0123456789012345678901234567890123456", false},
      {"012345678901234567890123456789012345", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(ValidID(row.id), row.valid);
  }
}

TEST(CheckID, NamesTheArgument) {
  EXPECT_TRUE(CheckID("AppID", "app-1").ok());
  auto empty = CheckID("DevID", "");
  EXPECT_EQ(empty.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(empty.error_message(), "DevID not valid: can not be empty");
}

}  // namespace
}  // namespace trevalon::testkit::network
