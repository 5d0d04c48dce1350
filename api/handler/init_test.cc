/*
 * Checks what the handler's start-up leaves behind: the order of registered types, the stored
 * schema files, the error values and each message's place in the schema. The registry is shared by
 * the whole process, so the tests also see the packages that the handler starts.
 */
#include "api/handler/init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "api/handler/application.h"
#include "api/handler/device.h"
#include "api/handler/dry_run.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"

namespace trevalon::api::handler {
namespace {

TEST(HandlerInit, RegistersTheMessagesInSchemaOrderAndTheFile) {
  Init();
  Init();  // a second start-up does nothing
  wire::conformance::CheckRegisteredInSchemaOrder("handler.");
  // The nested entry type is not registered as a message, so the lookup gives null.
  EXPECT_EQ(wire::FindType("handler.Device.AttributesEntry"), nullptr);
  EXPECT_NE(wire::FindType("lorawan.Device"), nullptr) << "the record's package started first";
  EXPECT_NE(wire::FindType("google.protobuf.Empty"), nullptr);
  EXPECT_FALSE(wire::FileDescriptor("api/handler/handler.proto").empty());
  EXPECT_EQ(ErrInvalidLengthHandler.Text(), "proto: negative length found during unmarshaling");
  EXPECT_EQ(ErrIntOverflowHandler.Text(), "proto: integer overflow");
  // Indexes count from zero in schema order, so 6 means the seventh message of the file.
  EXPECT_EQ(Device::Descriptor().index, std::vector<int>{6});
  EXPECT_EQ(ApplicationIdentifier::Descriptor().index, std::vector<int>{3});
  EXPECT_EQ(DryDownlinkResult::Descriptor().index, std::vector<int>{13});
  // Compares addresses, not contents: the descriptor must point at the very bytes the registry
  // stores.
  EXPECT_EQ(LogEntry::Descriptor().file.data(), wire::FileDescriptor(kHandlerFile).data());
}

// The broker's start-up runs first, so its packages register before the handler's own messages,
// and every schema file is stored once.
TEST(HandlerInit, RegistersEveryPackageOnceInStartUpOrder) {
  Init();
  std::vector<std::string_view> packages;
  for (const wire::MessageType* type : wire::RegisteredTypes()) {
    const std::string_view package = type->full_name.substr(0, type->full_name.find('.'));
    // Only neighbouring repeats collapse, so a package whose types were registered in two separate
    // runs would appear twice and fail the comparison.
    if (packages.empty() || packages.back() != package) packages.push_back(package);
  }
  EXPECT_EQ(packages,
            (std::vector<std::string_view>{
                "google", "api", "lorawan", "protocol", "gateway", "trace", "broker", "handler"}));
  // Sorting brings duplicates next to each other for adjacent_find and is required by
  // binary_search.
  std::vector<std::string_view> files = wire::RegisteredFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end());
  for (std::string_view name : {"api/handler/handler.proto",
                                "api/broker/broker.proto",
                                "api/gateway/gateway.proto",
                                "api/trace/trace.proto",
                                "api/protocol/protocol.proto",
                                "api/protocol/lorawan/lorawan.proto",
                                "api/api.proto"}) {
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(), name)) << name;
  }
  wire::conformance::CheckRegisteredFilesLoad();
}

TEST(HandlerInit, MessagesConformToTheirSchema) {
  Init();
  wire::conformance::CheckPackage("handler.");
  wire::conformance::CheckPackage("google.protobuf.");
}

}  // namespace
}  // namespace trevalon::api::handler
