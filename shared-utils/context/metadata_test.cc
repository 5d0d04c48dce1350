/*
 * These tests cover the grouping of values by key, the order Join produces, and the validity
 * checks. ValidatePair is tested directly with a table of pairs and exact error texts, then
 * through Metadata, where the result of each check is remembered as pairs are added.
 */
#include "shared-utils/context/metadata.h"

#include <gtest/gtest.h>

namespace trevalon::context {
namespace {

using Pairs = std::vector<Metadata::Pair>;

TEST(Metadata, KeepsValuesOfOneKeyTogetherInOrder) {
  Metadata md;
  md.Append("Key", "a");
  md.Append("other", "x");
  // The key is lower-cased and its value goes behind "a", ahead of the pair for "other" that was
  // added earlier.
  md.Append("key", "b");
  EXPECT_EQ(md.Pairs(), (Pairs{{"key", "a"}, {"key", "b"}, {"other", "x"}}));
  EXPECT_EQ(md.Get("KEY"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(md.Get("none").empty());
  EXPECT_EQ(md.Keys(), (std::vector<std::string>{"key", "other"}));
}

TEST(Metadata, JoinPutsTheFrontValuesFirstForEveryKey) {
  Metadata old{{"key", "a"}, {"service-name", "s"}};
  Metadata added{{"limit", "10"}, {"key", "b"}};
  // The arguments put added in front: "limit" and "key" keep its order, the old value "a" follows
  // "b", and "service-name", held only by old, comes last.
  Metadata joined = Metadata::Join(added, old);
  EXPECT_EQ(joined.Pairs(),
            (Pairs{{"limit", "10"}, {"key", "b"}, {"key", "a"}, {"service-name", "s"}}));
  EXPECT_EQ(old.Pairs(), (Pairs{{"key", "a"}, {"service-name", "s"}}));
}

TEST(Metadata, ValidatesKeysAndValues) {
  struct Row {
    const char* name;
    std::string key, value, error;
  };
  // An empty error text means the pair must pass. "Key" fails here although Metadata accepts it,
  // because ValidatePair does not lower-case. The binary value is built with an explicit length,
  // since its first byte is NUL and would end a C string.
  const Row rows[] = {
      {"plain pair", "service-name", "device-trevalon", ""},
      {"empty value", "net-address", "", ""},
      {"all key characters", "a-z_0.9", "v", ""},
      {"binary value", "trace-bin", std::string("\x00\xff\n", 3), ""},
      {"empty key",
       "",
       "v",
       "rpc error: code = Internal desc = there is an empty key in the header"},
      {"blank in key",
       "bad key",
       "v",
       "rpc error: code = Internal desc = header key \"bad key\" contains illegal characters not "
       "in "
       "[0-9a-z-_.]"},
      {"upper case key",
       "Key",
       "v",
       "rpc error: code = Internal desc = header key \"Key\" contains illegal characters not in "
       "[0-9a-z-_.]"},
      {"line break in value",
       "key",
       "a\r\nx-injected: 1",
       "rpc error: code = Internal desc = header key \"key\" contains value with non-printable "
       "ASCII characters"},
      {"non-ASCII value",
       "key",
       "\xc3\xa9",
       "rpc error: code = Internal desc = header key \"key\" contains value with non-printable "
       "ASCII characters"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Error err = ValidatePair(row.key, row.value);
    EXPECT_EQ(err.Text(), row.error);
    if (err) {
      ASSERT_TRUE(err.Status().has_value());
      EXPECT_EQ(err.Status()->code, GrpcCode::kInternal);
    }
  }
}

TEST(Metadata, KnowsWhetherEveryPairIsValidAsPairsAreAdded) {
  const std::string bad_value = "a\r\nx-injected: 1";
  const std::string bad_error =
      "rpc error: code = Internal desc = header key \"key\" contains value with non-printable "
      "ASCII characters";
  // "Key" counts as valid because Append lower-cases it before the check.
  const Metadata good{{"service-name", "s"}, {"Key", "k"}};
  EXPECT_TRUE(good.Valid());
  EXPECT_FALSE(ValidateMetadata(good));

  Metadata bad = good;
  bad.Append("key", bad_value);
  // A valid pair added after a bad one must not turn the flag back to true.
  bad.Append("limit", "10");
  EXPECT_FALSE(bad.Valid());
  EXPECT_EQ(ValidateMetadata(bad).Text(), bad_error);
  // The vector constructor adds its pairs through Append too, so it sets the flag in the same way.
  EXPECT_FALSE(Metadata(std::vector<Metadata::Pair>{{"bad key", "v"}}).Valid());

  // Either order of joining must keep the invalid mark, and with a single bad pair the error is
  // the same both ways.
  for (const Metadata& joined : {Metadata::Join(good, bad), Metadata::Join(bad, good)}) {
    EXPECT_FALSE(joined.Valid());
    EXPECT_EQ(ValidateMetadata(joined).Text(), bad_error);
  }
  EXPECT_TRUE(Metadata::Join(good, Metadata{{"limit", "10"}}).Valid());
}

}  // namespace
}  // namespace trevalon::context
