// What the command does against a network that lies: a target that loses or changes what it is
// given, one application reached under two names, a listing without end, and a gRPC library that
// traces the calls' metadata. No device may be lost, and no key shown.
#include "testing/e2e/command_fixture.h"

namespace trevalon::testkit::e2e {
namespace {

std::string Selected(int n) {
  return Line("INFO", "Selected devices for migration", {{"Devices", std::to_string(n)}});
}

std::string NotVerified(const std::string& dev_id, const std::string& error) {
  return Line(
      "WARN", "Could not verify target device, skipping", {{"DeviceID", dev_id}, {"error", error}});
}

// The end of a long output, for a failure message.
std::string Tail(const std::string& output) {
  return output.size() <= 2000 ? output : output.substr(output.size() - 2000);
}

const char* const kSameApplication =
    "The source and target are the same application on the same handler; migrating would only "
    "delete its devices";

// A source record as it is after being written back: the same registration without the last-seen
// time and the used nonces, which a write does not carry.
::handler::Device AsWrittenBack(::handler::Device device) {
  auto* lw = device.mutable_lorawan_device();
  lw->set_last_seen(0);
  lw->clear_used_dev_nonces();
  lw->clear_used_app_nonces();
  return device;
}

class VerifyTest : public CommandTest {};

TEST_F(VerifyTest, LeavesEveryDeviceInTheSourceWhenTheTargetDoesNotHoldWhatWasWritten) {
  struct Row {
    const char* name;
    std::function<bool(::handler::Device&)> alter;
    // The reason of the warning for device-1 and device-2 (FCntUp 100 and 200 in the source);
    // empty when the devices are migrated.
    std::vector<std::string> errors;
  };
  const Row rows[] = {
      {"stores nothing",
       [](::handler::Device&) { return false; },
       {RPCError("NotFound", "device not found"), RPCError("NotFound", "device not found")}},
      {"stores other session keys",
       [](::handler::Device& d) {
         d.mutable_lorawan_device()->set_app_s_key(std::string(16, '\x01'));
         return true;
       },
       {"the target's record has another AppSKey", "the target's record has another AppSKey"}},
      {"stores another address",
       [](::handler::Device& d) {
         d.mutable_lorawan_device()->clear_dev_addr();
         return true;
       },
       {"the target's record has another DevAddr", "the target's record has another DevAddr"}},
      {"stores lower counters",
       [](::handler::Device& d) {
         d.mutable_lorawan_device()->set_f_cnt_up(3);
         return true;
       },
       {"the target's record has FCntUp 3, lower than 100",
        "the target's record has FCntUp 3, lower than 200"}},
      {"stores higher counters, as after the device's own traffic",
       [](::handler::Device& d) {
         d.mutable_lorawan_device()->set_f_cnt_up(d.lorawan_device().f_cnt_up() + 5);
         d.mutable_lorawan_device()->set_f_cnt_down(d.lorawan_device().f_cnt_down() + 5);
         return true;
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    source_->RemoveDevices(kSourceApp);
    target_->RemoveDevices(kTargetApp);
    auto devices = SeedSource(2);
    target_->AlterSets(kTargetApp, row.alter);
    const auto deletes = source_->Calls("DeleteDevice");

    auto run = Run(With(NetworkFlags(), {"--all"}));
    if (row.errors.empty()) {
      EXPECT_EQ(run.exit_status, 0) << run.standard_output;
      EXPECT_TRUE(source_->Devices(kSourceApp).empty());
      continue;
    }
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(Visible(run.standard_output),
              Concat({Connected(),
                      {Selected(2),
                       NotVerified("device-1", row.errors[0]),
                       NotVerified("device-2", row.errors[1]),
                       Line("WARN", "Migrated 0 out of 2 devices")}}))
        << run.standard_output;
    EXPECT_EQ(source_->Calls("DeleteDevice"), deletes);
    auto kept = source_->Devices(kSourceApp);
    ASSERT_EQ(kept.size(), 2u);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(SameRecord(kept[i], devices[i]));
  }
}

TEST_F(VerifyTest, VerifiesTheCopyOfAnEarlierRunBeforeDeletingTheSource) {
  auto devices = SeedSource(1);
  ::handler::Device copy = AsTargetRecord(devices[0]);
  copy.mutable_lorawan_device()->set_nwk_s_key(std::string(16, '\x02'));  // the same EUIs
  ASSERT_FALSE(target_->PutDevice(copy));
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Selected(1),
                     NotVerified("device-1", "the target's record has another NwkSKey"),
                     Line("WARN", "Migrated 0 out of 1 devices")}}))
      << run.standard_output;
  EXPECT_EQ(target_->Calls("SetDevice"), 0u);
  EXPECT_EQ(source_->Calls("DeleteDevice"), 0u);
}

class AliasTest : public CommandTest {
 protected:
  network::HandlerOptions SourceOptions() override { return {.second_port = true}; }
};

TEST_F(AliasTest, RefusesTheSameHandlerNamedOtherwiseAndSpelledLocalhostBeforeAnyChange) {
  SeedSource(4);
  auto mirror = net_->AddMirrorDiscovery(*source_, "other-handler", "localhost:" + source_->Port());
  ASSERT_TRUE(mirror.ok()) << mirror.error().Text();
  auto run = Run(ToItselfThrough(*mirror));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output), Concat({Connected(), {Line("FATAL", kSameApplication)}}))
      << run.standard_output;
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 4u);
  EXPECT_EQ(
      source_->Calls("GetDevice") + source_->Calls("SetDevice") + source_->Calls("DeleteDevice"),
      0u);
}

TEST_F(AliasTest, WritesTheFirstDeviceBackAndStopsWhenNoAddressShowsTheAlias) {
  auto devices = SeedSource(4);
  // Another port of the same server: its resolved address differs too.
  auto mirror = net_->AddMirrorDiscovery(*source_, "other-handler", source_->SecondAddress());
  ASSERT_TRUE(mirror.ok()) << mirror.error().Text();
  auto run = Run(ToItselfThrough(*mirror));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Selected(4), Line("FATAL", kSameApplication, {{"DeviceID", "device-1"}})}}))
      << run.standard_output;
  EXPECT_EQ(source_->Calls("DeleteDevice"), 1u);
  auto kept = source_->Devices(kSourceApp);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_TRUE(SameRecord(kept[0], AsWrittenBack(devices[0]))) << kept[0].DebugString();
  for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_TRUE(SameRecord(kept[i], devices[i]));
}

TEST_F(VerifyTest, EndsAnEndlessListingBeforeAnyWrite) {
  source_->ListEndlessly(kSourceApp);
  // A million IDs in a thousand pages take about a minute under the sanitizers on a loaded
  // machine, a few seconds in an optimised build.
  auto run = RunProgram(
      TREVALON_COMMAND, With(NetworkFlags(), {"--all"}), Environment(), std::chrono::seconds(600));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Line("ERROR",
                          "Could not list devices of source application",
                          {{"error", "the source listed more than 1000000 devices"}})}}))
      << Tail(run.standard_output);
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 1001u);
  EXPECT_EQ(source_->Calls("GetDevice") + target_->Calls("GetDevice") +
                target_->Calls("SetDevice") + source_->Calls("DeleteDevice"),
            0u);
}

TEST_F(VerifyTest, ShowsNeitherKeyWhenTheGRPCLibraryTracesItsCalls) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--all"}), {"GRPC_TRACE=http", "GRPC_VERBOSITY=debug"});
  EXPECT_EQ(run.exit_status, 0) << Tail(run.standard_output);
  // The traced metadata is there, with the keys replaced.
  EXPECT_NE(run.standard_output.find("<redacted>"), std::string::npos);
  for (const char* key : {kSourceKey, kTargetKey}) {
    EXPECT_EQ(run.standard_output.find(key), std::string::npos) << key;
    EXPECT_EQ(run.standard_error.find(key), std::string::npos) << key;
  }
}

// The opening lines of a run whose target could not be managed, the error's text beginning with
// `error`; what follows it in the line is not compared.
void ExpectTargetRefused(const process::ProcessResult& run, const std::string& error) {
  EXPECT_EQ(run.exit_status, 1);
  const auto lines = Visible(run.standard_output);
  ASSERT_EQ(lines.size(), 4u) << run.standard_output;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{Line("INFO", "Connecting to source..."),
                                      Line("INFO", "Connected to source"),
                                      Line("INFO", "Connecting to target...")}));
  EXPECT_EQ(
      lines[3].rfind(
          Line("ERROR", "Could not manage devices of target application", {{"error", error}}), 0),
      0u)
      << lines[3];
}

TEST_F(VerifyTest, SaysThatTheHandlerAnnouncedNoAddress) {
  SeedSource(1);
  auto mirror = net_->AddMirrorDiscovery(*target_, "silent-handler", "");
  ASSERT_TRUE(mirror.ok()) << mirror.error().Text();
  auto flags = NetworkFlags();
  flags[11] = *mirror;  // --target-discovery-server
  auto run = Run(With(flags, {"--all"}));
  ExpectTargetRefused(run, "vkl-sdk: Handler announced no address");
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

class ExpiredCertificateTest : public CommandTest {
 protected:
  network::HandlerOptions TargetOptions() override { return {.expired_certificate = true}; }
};

TEST_F(ExpiredCertificateTest, SaysThatTheHandlerCertificateExpired) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--all"}));
  ExpectTargetRefused(run, "vkl-sdk: Handler certificate expired at ");
  // The cause stays in the line.
  EXPECT_NE(run.standard_output.find("certificate verify failed"), std::string::npos)
      << run.standard_output;
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
  EXPECT_EQ(target_->Calls("GetDevice") + target_->Calls("SetDevice"), 0u);
}

}  // namespace
}  // namespace trevalon::testkit::e2e
