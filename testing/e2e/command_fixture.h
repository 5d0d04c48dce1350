// What the end-to-end tests share: the trevalon binary run against an in-process local network
// with a source and a target application on two handlers, and the console's line format.
#pragma once

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testing/network/local_network.h"
#include "testing/process/process.h"

#ifndef TREVALON_COMMAND
#define TREVALON_COMMAND ""
#endif

namespace trevalon::testkit::e2e {

inline constexpr const char* kSourceApp = "source-app";
inline constexpr const char* kSourceKey = "source-key";
inline constexpr const char* kTargetApp = "target-app";
inline constexpr const char* kTargetKey = "target-key";

using Fields = std::vector<std::pair<std::string, std::string>>;

// One console line without colour: the level word right-aligned in six columns, the message
// left-aligned in forty, then " name=value" per field, the fields given in name order.
inline std::string Line(std::string_view level,
                        std::string_view message,
                        const Fields& fields = {}) {
  std::string out;
  if (level.size() < 6) out.append(6 - level.size(), ' ');
  out.append(level).append(" ").append(message);
  if (message.size() < 40) out.append(40 - message.size(), ' ');
  for (const auto& [name, value] : fields) out.append(" ").append(name).append("=").append(value);
  return out;
}

// gRPC's text of a failed call's error.
inline std::string RPCError(std::string_view code, std::string_view desc) {
  return "rpc error: code = " + std::string(code) + " desc = " + std::string(desc);
}

// The lines of the output above debug level: what the command itself says.
inline std::vector<std::string> Visible(const std::string& output) {
  std::vector<std::string> out;
  for (auto& line : process::Lines(output)) {
    if (line.rfind(" DEBUG ", 0) != 0) out.push_back(std::move(line));
  }
  return out;
}

// The debug lines of the output.
inline std::vector<std::string> DebugLines(const std::string& output) {
  std::vector<std::string> out;
  for (auto& line : process::Lines(output)) {
    if (line.rfind(" DEBUG ", 0) == 0) out.push_back(std::move(line));
  }
  return out;
}

// The opening lines of a run that reached both handlers.
inline std::vector<std::string> Connected() {
  return {Line("INFO", "Connecting to source..."),
          Line("INFO", "Connected to source"),
          Line("INFO", "Connecting to target..."),
          Line("INFO", "Connected to target")};
}

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The record the target should hold for a source device: the same registration under the
// target's application ID, without the last-seen time and the used nonces, which are not carried.
inline ::handler::Device AsTargetRecord(::handler::Device device) {
  device.set_app_id(kTargetApp);
  auto* lw = device.mutable_lorawan_device();
  lw->set_app_id(kTargetApp);
  lw->set_last_seen(0);
  lw->clear_used_dev_nonces();
  lw->clear_used_app_nonces();
  return device;
}

inline bool SameRecord(const ::handler::Device& a, const ::handler::Device& b) {
  return ::google::protobuf::util::MessageDifferencer::Equals(a, b);
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(TREVALON_COMMAND).empty()) {
      GTEST_SKIP() << "the trevalon command is not part of this build";
    }
    auto net = network::LocalNetwork::Start();
    ASSERT_TRUE(net.ok()) << net.error().Text();
    net_ = std::move(*net);
    auto source = net_->AddHandler(SourceOptions());
    ASSERT_TRUE(source.ok()) << source.error().Text();
    source_ = *source;
    source_->AddApplication(kSourceApp, kSourceKey);
    auto target = net_->AddHandler(TargetOptions());
    ASSERT_TRUE(target.ok()) << target.error().Text();
    target_ = *target;
    target_->AddApplication(kTargetApp, kTargetKey);
  }

  // Options of the two handlers, for tests that change them.
  virtual network::HandlerOptions SourceOptions() { return {}; }
  virtual network::HandlerOptions TargetOptions() { return {}; }

  // Seeds the source application with `count` devices and returns them.
  std::vector<::handler::Device> SeedSource(int count) {
    auto devices = network::MakeDevices(kSourceApp, count);
    for (const auto& d : devices) EXPECT_FALSE(source_->PutDevice(d));
    return devices;
  }

  // The flags that name both applications on the local network and trust its CA.
  std::vector<std::string> NetworkFlags() const {
    return {"--source-app-id",
            kSourceApp,
            "--source-access-key",
            kSourceKey,
            "--target-app-id",
            kTargetApp,
            "--target-access-key",
            kTargetKey,
            "--source-discovery-server",
            net_->DiscoveryAddress(),
            "--target-discovery-server",
            net_->DiscoveryAddress(),
            "--ca",
            net_->CAFile().string()};
  }

  // The flags of a run of --all from the source application to itself, whose target is found
  // through `discovery`.
  std::vector<std::string> ToItselfThrough(const std::string& discovery) const {
    return {"--source-app-id",
            kSourceApp,
            "--source-access-key",
            kSourceKey,
            "--target-app-id",
            kSourceApp,
            "--target-access-key",
            kSourceKey,
            "--source-discovery-server",
            net_->DiscoveryAddress(),
            "--target-discovery-server",
            discovery,
            "--ca",
            net_->CAFile().string(),
            "--all"};
  }

  std::vector<std::string> With(std::vector<std::string> flags,
                                std::initializer_list<std::string> more) const {
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
  }

  // The environment of a run without colour: the few variables passed on and `more`.
  static std::vector<std::string> Environment(const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = {"TERM=dumb", "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(std::string(name) + "=" + value);
    }
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
  }

  // Runs the command without colour; `environment` adds to the few variables passed on.
  process::ProcessResult Run(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {}) {
    return RunProgram(TREVALON_COMMAND, arguments, Environment(environment));
  }

  // Runs a program to its end, failing the test when it cannot start or outruns `limit`.
  static process::ProcessResult RunProgram(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           std::vector<std::string> environment,
                                           std::chrono::seconds limit = std::chrono::seconds(120)) {
    process::ProcessOptions options;
    options.arguments = arguments;
    options.environment = std::move(environment);
    options.limit = limit;
    auto result = process::RunProcess(program, options);
    EXPECT_TRUE(result.ok()) << result.error().Text();
    if (!result.ok()) return {};
    EXPECT_FALSE(result->killed) << "the program did not end in time";
    return std::move(*result);
  }

  std::unique_ptr<network::LocalNetwork> net_;
  network::LocalHandler* source_ = nullptr;
  network::LocalHandler* target_ = nullptr;
};

}  // namespace trevalon::testkit::e2e
