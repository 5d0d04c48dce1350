/*
 * Checks what the start-up leaves behind, namely registrations, error texts and descriptors, and
 * then runs the shared conformance checks over the package's messages.
 */
#include "api/discovery/init.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "api/discovery/announcement.h"
#include "api/discovery/requests.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"

namespace trevalon::api::discovery {
namespace {

TEST(DiscoveryInit, RegistersTheMessagesInSchemaOrderAndTheFile) {
  Init();
  Init();  // a second start-up does nothing
  wire::conformance::CheckRegisteredInSchemaOrder("discovery.");
  EXPECT_FALSE(wire::FileDescriptor("api/discovery/discovery.proto").empty());
  EXPECT_NE(wire::FindType("google.protobuf.Empty"), nullptr);
  EXPECT_EQ(ErrInvalidLengthDiscovery.Text(), "proto: negative length found during unmarshaling");
  EXPECT_EQ(ErrIntOverflowDiscovery.Text(), "proto: integer overflow");
  EXPECT_EQ(Announcement::Descriptor().index, std::vector<int>{1});
  // Indexes count from zero: the request list starts at 2, after Announcement at 1, and this type
  // is its seventh entry, so 2 + 6 = 8.
  EXPECT_EQ(GetByAppEUIRequest::Descriptor().index, std::vector<int>{8});
  // Comparing addresses shows that the message refers to the registered bytes themselves.
  EXPECT_EQ(Metadata::Descriptor().file.data(), wire::FileDescriptor(kDiscoveryFile).data());
}

TEST(DiscoveryInit, MessagesConformToTheirSchema) {
  Init();
  wire::conformance::CheckPackage("discovery.");
}

}  // namespace
}  // namespace trevalon::api::discovery
