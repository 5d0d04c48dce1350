/*
 * Checks the command as a whole: its exit status, its log lines and what it leaves in the two
 * applications. The fixture starts a network with one handler per application and passes its
 * discovery address and CA file to the command as flags. The tests of a move put devices into the
 * handlers, run the command with standard output captured, then read the handlers back. The check
 * that ends the process runs apart, without a network.
 */
#include "main/command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/network/local_network.h"

namespace trevalon::main {
namespace {

using ::trevalon::testkit::network::LocalHandler;
using ::trevalon::testkit::network::LocalNetwork;

// The command run in-process against a local network with a source and a target application.
class CommandRunTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the bodies use net_, source_ and
  // target_ without a null check.
  void SetUp() override {
    // Plain lines, without colour.
    setenv("TERM", "dumb", 1);
    unsetenv("COLORTERM");
    auto net = LocalNetwork::Start();
    ASSERT_TRUE(net.ok()) << net.error().Text();
    net_ = std::move(*net);
    auto source = net_->AddHandler();
    ASSERT_TRUE(source.ok());
    source_ = *source;
    source_->AddApplication("source-app", "source-key");
    auto target = net_->AddHandler();
    ASSERT_TRUE(target.ok());
    target_ = *target;
    target_->AddApplication("target-app", "target-key");
  }

  std::vector<std::string> Flags(std::initializer_list<std::string> more) const {
    std::vector<std::string> args = {"--source-app-id",
                                     "source-app",
                                     "--source-access-key",
                                     "source-key",
                                     "--target-app-id",
                                     "target-app",
                                     "--target-access-key",
                                     "target-key",
                                     "--source-discovery-server",
                                     net_->DiscoveryAddress(),
                                     "--target-discovery-server",
                                     net_->DiscoveryAddress(),
                                     "--ca",
                                     net_->CAFile().string()};
    // Appended last because a string flag given twice keeps its last value, so a test can also
    // override one of the common flags.
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Runs the command and returns its exit status, keeping its output in output_.
  int RunCommand(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    // Has to return for the capture to be closed; a run that ends the process needs an exit test
    // instead.
    const int status = main::Run(args);
    output_ = ::testing::internal::GetCapturedStdout();
    return status;
  }

  bool Logged(std::string_view text) const { return output_.find(text) != std::string::npos; }

  std::unique_ptr<LocalNetwork> net_;
  LocalHandler* source_ = nullptr;
  LocalHandler* target_ = nullptr;
  std::string output_;
};

TEST_F(CommandRunTest, EndsWithStatusZeroOnlyWhenEveryDeviceMoved) {
  for (const auto& d : ::trevalon::testkit::network::MakeDevices("source-app", 2)) {
    ASSERT_FALSE(source_->PutDevice(d));
  }
  EXPECT_EQ(RunCommand(Flags({"--all"})), kExitOK) << output_;
  EXPECT_TRUE(Logged("Migrated all devices")) << output_;
  EXPECT_EQ(target_->Devices("target-app").size(), 2u);

  // device-1 has left the source with the run above, so one device is selected and none is moved.
  EXPECT_EQ(RunCommand(Flags({"--device-id", "device-1"})), kExitFailure) << output_;
  EXPECT_TRUE(Logged("Migrated 0 out of 1 devices")) << output_;
}

TEST_F(CommandRunTest, EndsWithStatusTwoOnAFlagThatDoesNotParse) {
  // Given without the application flags, to show that a parse error's status 2 comes before the
  // checks that end with 1.
  EXPECT_EQ(RunCommand({"--all=perhaps"}), kExitUsage);
  EXPECT_TRUE(Logged("invalid argument \"perhaps\" for \"--all\" flag")) << output_;
  EXPECT_EQ(RunCommand({"--help"}), kExitOK);
  EXPECT_EQ(output_, "");
}

TEST_F(CommandRunTest, CompletesTheMoveOfADeviceCopiedBefore) {
  auto device = ::trevalon::testkit::network::MakeDevices("source-app", 1).front();
  ASSERT_FALSE(source_->PutDevice(device));
  auto copy = device;
  copy.set_app_id("target-app");
  copy.mutable_lorawan_device()->set_app_id("target-app");
  copy.set_description("the copy of an earlier run");
  ASSERT_FALSE(target_->PutDevice(copy));

  EXPECT_EQ(RunCommand(Flags({"--all"})), kExitOK) << output_;
  EXPECT_TRUE(Logged("Device already in target application")) << output_;
  // The move is completed by deleting from the source alone; a write to the target would have
  // replaced the description set above.
  EXPECT_EQ(target_->Calls("SetDevice"), 0u);
  EXPECT_TRUE(source_->Devices("source-app").empty());
  auto kept = target_->FindDevice("target-app", "device-1");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->description(), "the copy of an earlier run");
}

TEST_F(CommandRunTest, ReportsAFailedLookupOnTheTargetWithItsOwnText) {
  ASSERT_FALSE(
      source_->PutDevice(::trevalon::testkit::network::MakeDevices("source-app", 1).front()));
  // UNAVAILABLE does not say whether the device exists, so it must be neither written to the
  // target nor deleted from the source.
  target_->InjectFailure("target-app",
                         "device-1",
                         ::trevalon::testkit::network::DeviceOperation::kGet,
                         ::grpc::StatusCode::UNAVAILABLE,
                         "target busy");
  EXPECT_EQ(RunCommand(Flags({"--all"})), kExitFailure) << output_;
  EXPECT_TRUE(Logged("Could not get target device, skipping")) << output_;
  EXPECT_TRUE(Logged("error=rpc error: code = Unavailable desc = target busy")) << output_;
  EXPECT_EQ(target_->Calls("SetDevice"), 0u);
  EXPECT_EQ(source_->Devices("source-app").size(), 1u);
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
// GoogleTest runs suites whose names end in DeathTest before the others, and so ahead of the tests
// that start a network.
TEST(CommandDeathTest, EndsTheProcessOnAFailedCheck) {
  EXPECT_EXIT(main::Run(std::vector<std::string>{"--source-app-id", "a"}),
              ::testing::ExitedWithCode(1),
              "");
}

}  // namespace
}  // namespace trevalon::main
