// Migrations on the local network: the log lines of each case word for word, the exit status and
// what both handlers hold afterwards.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/e2e/command_fixture.h"

namespace trevalon::testkit::e2e {
namespace {

using ::grpc::StatusCode;

// The expected last line of a run, as a vector so that it can be passed to Concat. Summary(2, 3)
// gives the warning "Migrated 2 out of 3 devices". Equal numbers give the INFO line, and so does
// Summary(0, 0): a run that selected nothing counts as complete.
std::vector<std::string> Summary(int migrated, int selected) {
  if (migrated == selected) return {Line("INFO", "Migrated all devices")};
  return {Line(
      "WARN",
      "Migrated " + std::to_string(migrated) + " out of " + std::to_string(selected) + " devices")};
}

// The number is what the run set out to move, not what it found: a single unknown device ID is
// still announced as 1.
std::string Selected(int n) {
  return Line("INFO", "Selected devices for migration", {{"Devices", std::to_string(n)}});
}

std::string Migrated(const std::string& dev_id) {
  return Line("INFO", "Migrated device", {{"DeviceID", dev_id}});
}

// Adds nothing to the fixture; it only gives the migration tests a suite name of their own.
class MigrateTest : public CommandTest {};

// Output to a file comes in blocks; a SIGTERM in the middle of a run still finds in the file every
// line written before it, whole, and ends the run as the signal does.
TEST_F(MigrateTest, KeepsEveryLineWrittenBeforeASigterm) {
  // The signal is sent after about 100 deletions, so the number has to be far larger for the run
  // to be still at work when it arrives.
  constexpr int kDevices = 3000;
  SeedSource(kDevices);
  const std::string path = (net_->StateDir() / "output.txt").string();
  // The child is started by hand and not through Run, because the test needs its process ID while
  // it is running and a real file as its output.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  std::vector<std::string> args = With(NetworkFlags(), {"--all"});
  // By convention the first argument is the program itself; the flags follow it.
  args.insert(args.begin(), TREVALON_COMMAND);
  std::vector<std::string> env = Environment();
  // Builds the null-terminated pointer array that starting a program calls for. The pointers lead
  // into the strings of the vector passed in, so args and env must stay alive and unchanged until
  // StartChild has returned.
  auto pointers = [](std::vector<std::string>& items) {
    std::vector<char*> p;
    p.reserve(items.size() + 1);
    for (auto& item : items) p.push_back(item.data());
    p.push_back(nullptr);
    return p;
  };
  auto argv = pointers(args);
  auto envp = pointers(env);
  int error = 0;
  const pid_t pid = process::StartChild(argv.data(), envp.data(), out, err, &error);
  ::close(out);
  ::close(err);
  // This must stop the test before the kill below. A process ID of 0 would send SIGTERM to the
  // test's own process group, and -1 to every process that it may signal.
  ASSERT_GT(pid, 0) << error;

  // Every call to a handler is logged when it returns; the run makes them one at a time.
  const char* const methods[] = {
      "GetDevicesForApplication", "GetDevice", "SetDevice", "DeleteDevice"};
  // Sums the four methods over both handlers, to be compared with the number of call lines in the
  // output file.
  auto handler_calls = [&] {
    std::uint64_t n = 0;
    for (const char* m : methods) n += source_->Calls(m) + target_->Calls(m);
    return n;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Polls every 5 ms until 100 devices have been deleted from the source. If the child hangs or
  // ends early, the loop gives up after 120 seconds, and the checks below report it.
  while (source_->Calls("DeleteDevice") < 100 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // This also succeeds when the child has already ended, since it has not been waited for yet.
  // That case shows up in the status check below.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // True only if the signal itself ended the process. A handler that caught SIGTERM and then
  // called exit would leave a normal exit status and fail here.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Counted after waitpid, when the child can start no more calls.
  const std::uint64_t calls = handler_calls();
  // If all 3000 devices were gone, the signal would have come too late to prove anything about a
  // run in progress.
  EXPECT_LT(source_->Calls("DeleteDevice"), static_cast<std::uint64_t>(kDevices)) << "not mid-run";

  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string output = text.str();
  // Calling back() on an empty string is undefined, so the test has to end here if nothing was
  // written.
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.back(), '\n') << "a line was cut";
  std::uint64_t logged = 0;
  for (const std::string& line : process::Lines(output)) {
    // Only calls to the handlers' service are counted. The path in the second condition leaves out
    // calls to other services, which handler_calls does not know of.
    if (line.find(" DEBUG rpc-client: call ") == 0 &&
        line.find(" method=/handler.ApplicationManager/") != std::string::npos) {
      ++logged;
    }
  }
  // The call that the signal interrupted may have reached its handler without its line.
  EXPECT_GE(logged + 1, calls);
  // Together the two bounds allow a gap of one at most: with 404 calls counted, 403 or 404 lines
  // pass. The lower bound adds 1 to logged instead of taking 1 from calls, which would wrap around
  // if calls were 0.
  EXPECT_LE(logged, calls);
}

TEST_F(MigrateTest, MovesAllDevices) {
  auto devices = SeedSource(3);
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Selected(3), Migrated("device-1"), Migrated("device-2"), Migrated("device-3")},
                    Summary(3, 3)}))
      << run.standard_output;
  // A migration is a move: the devices must be gone from the source as well as present in the
  // target.
  EXPECT_TRUE(source_->Devices(kSourceApp).empty());
  auto moved = target_->Devices(kTargetApp);
  ASSERT_EQ(moved.size(), 3u);
  // Relies on the target handing back its devices in the order in which SeedSource created them,
  // so that equal indexes mean equal devices.
  for (std::size_t i = 0; i < moved.size(); ++i) {
    SCOPED_TRACE(moved[i].dev_id());
    EXPECT_TRUE(SameRecord(moved[i], AsTargetRecord(devices[i])))
        << moved[i].DebugString() << "\nexpected\n"
        << AsTargetRecord(devices[i]).DebugString();
  }
  // One list call serves the whole run; the devices are not listed again as they are moved.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 1u);
}

TEST_F(MigrateTest, MovesOneDevice) {
  auto devices = SeedSource(3);
  auto run = Run(With(NetworkFlags(), {"--device-id", "device-2"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(), {Selected(1), Migrated("device-2")}, Summary(1, 1)}))
      << run.standard_output;
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 2u);
  EXPECT_FALSE(source_->FindDevice(kSourceApp, "device-2"));
  auto moved = target_->FindDevice(kTargetApp, "device-2");
  ASSERT_TRUE(moved);
  // The IDs count from 1 and the vector from 0, so device-2 is devices[1].
  EXPECT_TRUE(SameRecord(*moved, AsTargetRecord(devices[1])));
  // With --device-id the command goes straight to the one device and never asks for the list.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 0u);
}

TEST_F(MigrateTest, KeepsEveryFieldOfARecordWithoutOptionalValues) {
  ::handler::Device bare;
  bare.set_app_id(kSourceApp);
  bare.set_dev_id("bare-device");
  auto* lw = bare.mutable_lorawan_device();
  lw->set_app_id(kSourceApp);
  lw->set_dev_id("bare-device");
  // The length is given because the bytes include zeros. Without it the string would end at the
  // first zero byte, and the device EUI below, which begins with one, would be empty.
  lw->set_app_eui(std::string("\x70\xb3\xd5\x7e\xd0\x00\x00\x01", 8));
  lw->set_dev_eui(std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8));
  lw->set_dev_addr(std::string(4, '\0'));  // present although zero
  ASSERT_FALSE(source_->PutDevice(bare));
  auto run = Run(With(NetworkFlags(), {"--device-id", "bare-device"}));
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  auto moved = target_->FindDevice(kTargetApp, "bare-device");
  ASSERT_TRUE(moved);
  EXPECT_TRUE(SameRecord(*moved, AsTargetRecord(bare))) << moved->DebugString();
}

// Finding no devices is not an error: the run ends with status 0 and the line for a complete
// migration.
TEST_F(MigrateTest, SelectsNothingFromAnEmptySource) {
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Visible(run.standard_output), Concat({Connected(), {Selected(0)}, Summary(0, 0)}))
      << run.standard_output;
}

// A device named by flag is counted as selected before it is looked up, so the run reports 1
// selected, then the skip, then 0 out of 1, and ends with status 1.
TEST_F(MigrateTest, SkipsADeviceThatTheSourceDoesNotKnow) {
  auto run = Run(With(NetworkFlags(), {"--device-id", "unknown-device"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Selected(1),
                     Line("WARN",
                          "Could not get source device, skipping",
                          {{"DeviceID", "unknown-device"},
                           {"error", RPCError("NotFound", "device not found")}})},
                    Summary(0, 1)}))
      << run.standard_output;
  EXPECT_EQ(target_->Calls("SetDevice"), 0u);
}

// One operation fails for one device in each row, and the run has to go on with the others, report
// the shortfall and end with status 1. In every row the failed device must still be in the source
// afterwards.
TEST_F(MigrateTest, GoesOnAfterAFailedOperationAndKeepsTheSourceDevice) {
  struct Row {
    const char* name;
    int devices;
    bool on_target;  // the failure is injected on the target handler, else on the source
    std::string dev_id;
    network::DeviceOperation operation;
    StatusCode code;
    std::string message;
    std::vector<std::string> lines;  // after the opening lines
    // Compared with devices in the summary line. A device whose delete failed does not count as
    // migrated, although its copy is in the target.
    int migrated;
    // Whether the failed device is left in the target too, as the record written there.
    bool copy_in_target;
  };
  const Row rows[] = {
      {"a failed get",
       3,
       false,
       "device-2",
       network::DeviceOperation::kGet,
       StatusCode::INTERNAL,
       "get refused",
       {Selected(3),
        Migrated("device-1"),
        Line("WARN",
             "Could not get source device, skipping",
             {{"DeviceID", "device-2"}, {"error", RPCError("Internal", "get refused")}}),
        Migrated("device-3")},
       2,
       false},
      {"a failed set",
       3,
       true,
       "device-1",
       network::DeviceOperation::kSet,
       StatusCode::INTERNAL,
       "set refused",
       {Selected(3),
        Line("WARN",
             "Could not set target device, skipping",
             {{"DeviceID", "device-1"}, {"error", RPCError("Internal", "set refused")}}),
        Migrated("device-2"),
        Migrated("device-3")},
       2,
       false},
      {"a failed delete leaves the device in both applications",
       2,
       false,
       "device-2",
       network::DeviceOperation::kDelete,
       StatusCode::FAILED_PRECONDITION,
       "delete refused",
       {Selected(2),
        Migrated("device-1"),
        Line("WARN",
             "Could not delete source device",
             {{"DeviceID", "device-2"},
              {"error", RPCError("FailedPrecondition", "delete refused")}})},
       1,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share both handlers, so devices and injected failures of the row before are removed
    // first. A failure left over would hit a device that this row expects to move.
    source_->RemoveDevices(kSourceApp);
    target_->RemoveDevices(kTargetApp);
    source_->ClearFailures();
    target_->ClearFailures();
    auto devices = SeedSource(row.devices);
    if (row.on_target) {
      target_->InjectFailure(kTargetApp, row.dev_id, row.operation, row.code, row.message);
    } else {
      source_->InjectFailure(kSourceApp, row.dev_id, row.operation, row.code, row.message);
    }
    // The call counts are not reset between rows, so the check below works on the difference from
    // this value.
    const auto deletes = source_->Calls("DeleteDevice");

    auto run = Run(With(NetworkFlags(), {"--all"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(Visible(run.standard_output),
              Concat({Connected(), row.lines, Summary(row.migrated, row.devices)}))
        << run.standard_output;
    // Every other device was deleted from the source, the failed one tried once at most.
    EXPECT_EQ(source_->Calls("DeleteDevice") - deletes, 2u);
    EXPECT_TRUE(source_->FindDevice(kSourceApp, row.dev_id));
    auto copy = target_->FindDevice(kTargetApp, row.dev_id);
    if (!row.copy_in_target) {
      EXPECT_FALSE(copy);
      continue;
    }
    ASSERT_TRUE(copy);
    // Turns the number at the end of the ID into an index: "device-2" gives "2", and less 1 that
    // is index 1.
    const std::size_t index = std::stoul(row.dev_id.substr(row.dev_id.rfind('-') + 1)) - 1;
    EXPECT_TRUE(SameRecord(*copy, AsTargetRecord(devices[index])));
  }
}

// The first run moves device-1 and leaves device-2 in both applications. The second must recognize
// its own copy in the target and only finish the delete, where a different record under that ID
// would be skipped as in the next test.
TEST_F(MigrateTest, ARerunCompletesAnEarlierRunThatCouldNotDelete) {
  auto devices = SeedSource(2);
  source_->InjectFailure(kSourceApp,
                         "device-2",
                         network::DeviceOperation::kDelete,
                         StatusCode::INTERNAL,
                         "delete refused");
  auto first = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(first.exit_status, 1) << first.standard_output;
  source_->ClearFailures();
  // Taken between the runs, so that the writes of the first run do not count against the second.
  auto sets = target_->Calls("SetDevice");

  auto second = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(second.exit_status, 0);
  // Only device-2 is left in the source, hence one device selected. It is reported as migrated
  // like any other, with no warning about the copy that already exists.
  EXPECT_EQ(Visible(second.standard_output),
            Concat({Connected(), {Selected(1), Migrated("device-2")}, Summary(1, 1)}))
      << second.standard_output;
  EXPECT_EQ(target_->Calls("SetDevice"), sets) << "the copy in the target is not written again";
  EXPECT_TRUE(source_->Devices(kSourceApp).empty());
  auto copy = target_->FindDevice(kTargetApp, "device-2");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(SameRecord(*copy, AsTargetRecord(devices[1])));
}

TEST_F(MigrateTest, NeverOverwritesAnotherDeviceOfTheSameID) {
  auto devices = SeedSource(2);
  // The record is made for the target application, so it shares only its ID with the source's
  // device-1. That difference is what makes the command skip it and not treat it as a copy from an
  // earlier run.
  auto other = network::MakeDevices(kTargetApp, 1).front();  // device-1 with other EUIs
  ASSERT_FALSE(target_->PutDevice(other));
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Selected(2),
                     Line("WARN",
                          "Device already exists in target application, skipping",
                          {{"DeviceID", "device-1"}}),
                     Migrated("device-2")},
                    Summary(1, 2)}))
      << run.standard_output;
  auto kept = target_->FindDevice(kTargetApp, "device-1");
  ASSERT_TRUE(kept);
  // Both sides of the clash are checked: the target's record is unchanged, and the source's device
  // has not been deleted.
  EXPECT_TRUE(SameRecord(*kept, other));
  EXPECT_TRUE(source_->FindDevice(kSourceApp, "device-1"));
}

TEST_F(MigrateTest, FailsForAnUnknownSourceApplication) {
  auto flags = NetworkFlags();
  // Index 1 is the value of --source-app-id. The application is looked up while connecting, so the
  // line "Connected to source" never appears.
  flags[1] = "unknown-app";
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      Visible(run.standard_output),
      (std::vector<std::string>{Line("INFO", "Connecting to source..."),
                                Line("ERROR",
                                     "Could not manage devices of source application",
                                     {{"error", RPCError("NotFound", "application not found")}})}))
      << run.standard_output;
}

TEST_F(MigrateTest, FailsForAnUnknownTargetApplication) {
  SeedSource(1);
  auto flags = NetworkFlags();
  // Index 5 is the value of --target-app-id. The source is connected first, so its two lines come
  // before the error, and no device has been touched by then.
  flags[5] = "unknown-app";
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      Visible(run.standard_output),
      (std::vector<std::string>{Line("INFO", "Connecting to source..."),
                                Line("INFO", "Connected to source"),
                                Line("INFO", "Connecting to target..."),
                                Line("ERROR",
                                     "Could not manage devices of target application",
                                     {{"error", RPCError("NotFound", "application not found")}})}))
      << run.standard_output;
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

// A wrong key does not stop the connection: both sides report that they are connected, and the
// refusal comes with the list call.
TEST_F(MigrateTest, FailsToListWithAWrongSourceKey) {
  SeedSource(1);
  auto flags = NetworkFlags();
  flags[3] = "wrong-key";
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      Visible(run.standard_output),
      Concat({Connected(),
              {Line("ERROR",
                    "Could not list devices of source application",
                    {{"error",
                      RPCError("PermissionDenied", "permission denied: invalid access key")}})}}))
      << run.standard_output;
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

TEST_F(MigrateTest, KeepsTheDeviceWithAWrongTargetKey) {
  SeedSource(1);
  auto flags = NetworkFlags();
  // Index 7 is the value of --target-access-key. The device is named by flag, so the source is
  // read with a good key and the refusal comes from the target.
  flags[7] = "wrong-key";
  auto run = Run(With(flags, {"--device-id", "device-1"}));
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Visible(run.standard_output);
  auto expected_head = Concat({Connected(), {Selected(1)}});
  // The lines are the four of Connected(), the selection, one warning and the summary, seven in
  // all. The fixed indexes below depend on this count.
  ASSERT_EQ(lines.size(), expected_head.size() + 2) << run.standard_output;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected_head);
  EXPECT_EQ(lines[5].rfind("  WARN ", 0), 0u) << lines[5];
  // The wording before the fields is left open, since the text does not matter here; the device
  // and the reason for the refusal do.
  EXPECT_NE(lines[5].find(" DeviceID=device-1 error=" +
                          RPCError("PermissionDenied", "permission denied: invalid access key")),
            std::string::npos)
      << lines[5];
  EXPECT_EQ(lines[6], Summary(0, 1).front());
  EXPECT_TRUE(source_->FindDevice(kSourceApp, "device-1"));
  EXPECT_TRUE(target_->Devices(kTargetApp).empty());
}

// Makes the source handler announce a second address after its real one; the target keeps the
// fixture's options.
class TwoAddressesTest : public CommandTest {
 protected:
  // Nothing listens on port 1; a client that dialled the second address, or the whole text,
  // would fail.
  network::HandlerOptions SourceOptions() override { return {.extra_addresses = {"127.0.0.1:1"}}; }
};

TEST_F(TwoAddressesTest, DialsOnlyTheFirstAnnouncedAddress) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(), {Selected(1), Migrated("device-1")}, Summary(1, 1)}))
      << run.standard_output;
}

// Makes the source handler serve a certificate other than the one it announces. The announcement
// still names a certificate, so the client has something to compare with.
class OtherCertificateTest : public CommandTest {
 protected:
  network::HandlerOptions SourceOptions() override { return {.serve_other_certificate = true}; }
};

TEST_F(OtherCertificateTest, RefusesAHandlerThatServesAnotherCertificateThanAnnounced) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Visible(run.standard_output);
  ASSERT_EQ(lines.size(), 2u) << run.standard_output;
  EXPECT_EQ(lines[0], Line("INFO", "Connecting to source..."));
  // Compared by its start only, so the reason that the connection gives for the failure is not
  // fixed here.
  EXPECT_EQ(
      lines[1].rfind(
          Line("ERROR", "Could not manage devices of source application", {{"error", ""}}), 0),
      0u)
      << lines[1];
  // The client must give up before it sends a request, so that its access key never reaches a
  // handler with the wrong certificate.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 0u);
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

}  // namespace
}  // namespace trevalon::testkit::e2e
