/*
 * Checks the trace encoding against the protobuf library's own class for the same schema. A nested
 * trace is encoded here, parsed and written again by protobuf, then decoded here and compared with
 * the original.
 */
#include "api/wire/conformance/conformance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/trace/init.h"
#include "api/trace/trace.h"
#include "api/trace/trace.pb.h"

namespace trevalon::api::trace {
namespace {

TEST(Conformance, TraceMessages) {
  Init();
  wire::conformance::CheckPackage("trace.");
}

// Parents nested a few levels deep, with metadata at each, read the same by both.
TEST(Conformance, NestedParentsReadTheSame) {
  Init();
  auto root = std::make_shared<Trace>(Trace{.ID = "r", .Time = -5, .Metadata = {{"a", "1"}}});
  auto mid = std::make_shared<Trace>(Trace{.Time = 7, .Event = "m", .Parents = {root, root}});
  // The root is one shared object in memory but is written out in full at each place it appears.
  const Trace top{.Event = "t", .Metadata = {{"k", "v"}, {"", ""}}, .Parents = {mid, root}};
  const auto ours = *top.Marshal();
  ::trace::Trace theirs;
  ASSERT_TRUE(theirs.ParseFromArray(ours.data(), static_cast<int>(ours.size())));
  ASSERT_EQ(theirs.parents_size(), 2);
  EXPECT_EQ(theirs.parents(0).parents(1).metadata().at("a"), "1");
  EXPECT_EQ(theirs.parents(0).parents(0).time(), -5);
  std::string bytes;
  ASSERT_TRUE(theirs.SerializeToString(&bytes));
  Trace back;
  ASSERT_FALSE(back.Unmarshal(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  // Messages are compared rather than bytes, since protobuf does not promise an order for map
  // entries.
  EXPECT_FALSE(back.VerboseEqual(top)) << back.VerboseEqual(top).Text();
}

}  // namespace
}  // namespace trevalon::api::trace
