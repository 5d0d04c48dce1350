// What the command refuses so that no device is ever lost: a run whose source and target are one
// application, source records that are not the device asked for, arguments it does not take,
// unreadable CA files; and what it survives: long listings, repeated IDs, a closed output pipe and
// servers that cannot be reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>

#include "testing/e2e/command_fixture.h"

namespace trevalon::testkit::e2e {
namespace {

// The visible lines of the level and message.
std::size_t CountLines(const std::string& output,
                       std::string_view level,
                       std::string_view message) {
  // The expected head holds only level and message, so a line that goes on with fields such as
  // DeviceID or error still counts.
  const auto lines = Visible(output);
  const std::string head = Line(level, message);
  // Searching backwards from position 0 can match only at the start of a line, which makes this a
  // prefix test.
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

// A loopback address where nothing listens: a port that was free a moment ago.
std::string RefusingAddress() {
  // The address leaves its port at zero, so bind picks a free one and getsockname reads it back.
  // The socket never listens and is closed before the return, so a later connection to that port
  // is refused rather than left to time out.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Stands in when no socket could be made or bound, so that the function still returns a
  // well-formed address.
  int port = 1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return "127.0.0.1:" + std::to_string(port);
}

// Adds nothing to CommandTest; a test that needs other handler options has a fixture of its own,
// as PagingTest does.
class SafeguardsTest : public CommandTest {};

TEST_F(SafeguardsTest, RefusesToMigrateAnApplicationToItselfBeforeAnyChange) {
  SeedSource(3);
  const std::string port = net_->DiscoveryAddress().substr(net_->DiscoveryAddress().find(':'));
  struct Row {
    const char* name;
    std::string target_discovery;
  };
  const Row rows[] = {
      {"the same discovery address", net_->DiscoveryAddress()},
      {"the same discovery server spelled otherwise", "localhost" + port},
  };
  // Nothing is seeded again between the rows: each run must leave the source as it was, and the
  // checks after the loop cover both runs together.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = Run(ToItselfThrough(row.target_discovery));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(Visible(run.standard_output),
              Concat({Connected(),
                      {Line("FATAL",
                            "The source and target are the same application on the same handler; "
                            "migrating would only delete its devices")}}))
        << run.standard_output;
  }
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 3u);
  // The counts are unsigned, so a sum of zero means that each of the four calls was never made.
  // Even reading devices would come too late for this refusal.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication") + source_->Calls("GetDevice") +
                source_->Calls("SetDevice") + source_->Calls("DeleteDevice"),
            0u);
}

TEST_F(SafeguardsTest, LeavesEveryDeviceInTheSourceWhenItsRecordIsNotTheDeviceAskedFor) {
  // These records stay unaltered for the comparison at the end; the faulty ones below are made
  // from copies.
  auto devices = SeedSource(4);
  ::handler::Device bare = devices[1];
  bare.clear_lorawan_device();
  ::handler::Device other_app = devices[2];
  // The application ID stands in the outer record and again in its LoRaWAN part. Both are changed,
  // so the record agrees with itself and only the application is wrong.
  other_app.set_app_id("other-app");
  other_app.mutable_lorawan_device()->set_app_id("other-app");
  ::handler::Device zero_euis = devices[3];
  // The constructor with a count gives eight real zero bytes; a plain "\0" literal would give an
  // empty string, which is a different case from an EUI of zeros.
  zero_euis.mutable_lorawan_device()->set_app_eui(std::string(8, '\0'));
  zero_euis.mutable_lorawan_device()->set_dev_eui(std::string(8, '\0'));
  // Indexes start at 0 and IDs at 1, so devices[1] is the record of device-2. The injected replies
  // change only what a look-up returns, and the stored records are still compared with the seeded
  // ones below.
  source_->InjectReply(kSourceApp, "device-1", devices[1]);  // another device's record
  source_->InjectReply(kSourceApp, "device-2", bare);
  source_->InjectReply(kSourceApp, "device-3", other_app);
  source_->InjectReply(kSourceApp, "device-4", zero_euis);
  // A device of the same ID in the target, also with zero EUIs: never taken for the same device.
  ::handler::Device zero_copy = AsTargetRecord(zero_euis);
  // PutDevice returns an error that is false on success, hence the negative assertion.
  ASSERT_FALSE(target_->PutDevice(zero_copy));
  // An empty record for a device that the source does not hold.
  source_->InjectReply(kSourceApp, "device-5", ::handler::Device());

  // One run for each ID, so that a refusal can be tied to its own kind of bad record. The runs
  // share the source and target, and the call counts after them are totals.
  for (const char* dev_id : {"device-1", "device-2", "device-3", "device-4", "device-5"}) {
    SCOPED_TRACE(dev_id);
    auto run = Run(With(NetworkFlags(), {"--device-id", dev_id}));
    EXPECT_EQ(run.exit_status, 1);
    auto lines = Visible(run.standard_output);
    // Four connection lines, the selection, the warning and the summary make seven, which puts the
    // warning at index 5 and the summary at index 6.
    ASSERT_EQ(lines.size(), 7u) << run.standard_output;
    // The empty error value ends the expected text where the reason would begin, so the reason
    // itself is not compared.
    EXPECT_EQ(
        lines[5].rfind(
            Line("WARN", "Invalid source device, skipping", {{"DeviceID", dev_id}, {"error", ""}}),
            0),
        0u)
        << lines[5];
    EXPECT_EQ(lines[6], Line("WARN", "Migrated 0 out of 1 devices"));
  }
  // A listing holds only what the source stores, so device-5 is not in it and four warnings are
  // expected, not five.
  auto listed = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(listed.exit_status, 1);
  EXPECT_EQ(CountLines(listed.standard_output, "WARN", "Invalid source device, skipping"), 4u)
      << listed.standard_output;

  EXPECT_EQ(source_->Calls("DeleteDevice"), 0u);
  EXPECT_EQ(target_->Calls("SetDevice"), 0u);
  auto kept = source_->Devices(kSourceApp);
  ASSERT_EQ(kept.size(), 4u);
  // Pairs the records by index, which relies on Devices returning them in the order in which they
  // were seeded.
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(SameRecord(kept[i], devices[i]));
  auto untouched = target_->FindDevice(kTargetApp, "device-4");
  ASSERT_TRUE(untouched);
  EXPECT_TRUE(SameRecord(*untouched, zero_copy));
}

TEST_F(SafeguardsTest, NeverTakesATargetRecordOfAnotherDeviceForTheCopy) {
  auto devices = SeedSource(1);
  // The target answers the look-up of device-1 with a record of the same EUIs under another ID.
  ::handler::Device elsewhere = AsTargetRecord(devices[0]);
  elsewhere.set_dev_id("device-9");
  elsewhere.mutable_lorawan_device()->set_dev_id("device-9");
  // The target itself holds no device here; the injected reply alone makes the look-up find one.
  // Matching EUIs must not be enough to count it as the finished copy, because the source record
  // would then be deleted with no copy of device-1 in the target.
  target_->InjectReply(kTargetApp, "device-1", elsewhere);
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      CountLines(
          run.standard_output, "WARN", "Device already exists in target application, skipping"),
      1u)
      << run.standard_output;
  EXPECT_EQ(source_->Calls("DeleteDevice"), 0u);
  EXPECT_TRUE(source_->FindDevice(kSourceApp, "device-1"));
}

// A source that sends no reply larger than this: a listing of every device in one reply fails, as a
// client's 4 MiB receive limit fails one of tens of thousands of devices.
constexpr std::size_t kReplyLimit = std::size_t{384} * 1024;

class PagingTest : public CommandTest {
 protected:
  // Only the reply limit is set; the other options keep their defaults.
  network::HandlerOptions SourceOptions() override { return {.max_reply_bytes = kReplyLimit}; }
};

TEST_F(PagingTest, MovesDevicesThatNoSingleReplyCouldListInPages) {
  // Two full pages of 1000, so the listing takes 2000 / 1000 + 1 = 3 calls.
  constexpr int kDevices = 2000;
  const auto devices = SeedSource(kDevices);
  ::handler::DeviceList whole;
  ::handler::DeviceList page;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    *whole.add_devices() = devices[i];
    if (i < 1000) *page.add_devices() = devices[i];
  }
  // Preconditions of the test: the full listing must exceed the limit, or paging would not be
  // needed, and a page of 1000 must fit, or no listing could succeed. A change to the size of the
  // seeded records can break either one.
  ASSERT_GT(whole.ByteSizeLong(), kReplyLimit);
  ASSERT_LT(page.ByteSizeLong(), kReplyLimit);
  // Calls RunProgram directly to allow this long run ten minutes.
  auto run = RunProgram(
      TREVALON_COMMAND, With(NetworkFlags(), {"--all"}), Environment(), std::chrono::seconds(600));
  EXPECT_EQ(run.exit_status, 0);
  auto lines = Visible(run.standard_output);
  // Four connection lines, the selection, one line for each device and the summary: 2006 in all.
  ASSERT_EQ(lines.size(), 4u + 1 + kDevices + 1) << run.standard_error;
  EXPECT_EQ(lines[4], Line("INFO", "Selected devices for migration", {{"Devices", "2000"}}));
  EXPECT_EQ(lines.back(), Line("INFO", "Migrated all devices"));
  EXPECT_TRUE(source_->Devices(kSourceApp).empty());
  EXPECT_EQ(target_->Devices(kTargetApp).size(), static_cast<std::size_t>(kDevices));
  // Full pages of a thousand, then the empty page that ends the listing.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), kDevices / 1000 + 1u);
}

TEST_F(SafeguardsTest, MigratesARepeatedIDOnceAndCountsItOnce) {
  SeedSource(3);
  // Only the listing names device-2 again; the source still stores three devices, so the expected
  // count stays at 3.
  source_->RepeatInListings(kSourceApp, "device-2");
  auto run = Run(With(NetworkFlags(), {"--all"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Visible(run.standard_output),
            Concat({Connected(),
                    {Line("INFO", "Selected devices for migration", {{"Devices", "3"}}),
                     Line("INFO", "Migrated device", {{"DeviceID", "device-1"}}),
                     Line("INFO", "Migrated device", {{"DeviceID", "device-2"}}),
                     Line("INFO", "Migrated device", {{"DeviceID", "device-3"}}),
                     Line("INFO", "Migrated all devices")}}))
      << run.standard_output;
  // A fourth look-up would mean that the repeated ID was dropped only after its record had been
  // fetched again.
  EXPECT_EQ(source_->Calls("GetDevice"), 3u);
  EXPECT_EQ(target_->Devices(kTargetApp).size(), 3u);
}

TEST_F(SafeguardsTest, EndsAtTheFirstRefusedConnectionNamingTheAddress) {
  SeedSource(1);
  const std::string refusing = RefusingAddress();
  auto flags = NetworkFlags();
  // The flag is found by its position, so this index has to follow any change to the order in
  // NetworkFlags.
  flags[9] = refusing;  // the value of --source-discovery-server
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Visible(run.standard_output);
  ASSERT_EQ(lines.size(), 2u) << run.standard_output;
  EXPECT_EQ(lines[0], Line("INFO", "Connecting to source..."));
  // The connection's own error, not the expiry of the dial's limit.
  const std::string head = Line("ERROR",
                                "Could not manage devices of source application",
                                {{"error", "could not connect to " + refusing + ": "}});
  EXPECT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("Connection refused"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("deadline"), std::string::npos) << lines[1];
  // The place of the error is a path inside the repository.
  EXPECT_NE(lines[1].find(" source=Dial: shared-utils/grpc/conn.cc:"), std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[1].find(" source=Dial: /"), std::string::npos) << lines[1];
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

TEST_F(SafeguardsTest, RefusesACAFileThatIsNotARegularFileOrTooLarge) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
  // command therefore has to check the kind of file without waiting on it.
  const std::string fifo = (net_->StateDir() / "ca.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (net_->StateDir() / "large.pem").string();
  // Creates the file empty, since resize_file works only on one that exists. Growing it then gives
  // the size without writing the content: 16777216 + 1 bytes, the smallest size over the limit.
  std::ofstream(large).close();
  std::filesystem::resize_file(large, (std::uintmax_t{16} << 20) + 1);
  struct Row {
    std::string path;
    std::string error;
  };
  const Row rows[] = {
      {fifo, "read " + fifo + ": not a regular file"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {net_->StateDir().string(), "read " + net_->StateDir().string() + ": not a regular file"},
      {large, "read " + large + ": larger than 16 MiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto flags = NetworkFlags();
    // Works because --ca comes last in NetworkFlags and --all is appended only afterwards.
    flags.back() = row.path;  // the value of --ca
    auto run = Run(With(flags, {"--all"}));
    EXPECT_EQ(run.exit_status, 1);
    // The whole output is this one line, so the refusal comes before any attempt to connect.
    EXPECT_EQ(
        Visible(run.standard_output),
        std::vector<std::string>{Line("FATAL", "Could not read CA file", {{"error", row.error}})})
        << run.standard_output;
  }
}

TEST_F(SafeguardsTest, MovesEveryDeviceWhenTheOutputPipeCloses) {
  constexpr int kDevices = 200;  // far more output than a pipe holds
  SeedSource(kDevices);
  const std::string status_file = (net_->StateDir() / "status").string();
  // The shell takes the first argument after the script as $0 and the rest as "$@", so the script
  // runs the command with its flags unchanged. When head leaves after three lines the pipe closes
  // under the command, whose own exit status goes to a file because the pipeline reports that of
  // head.
  std::vector<std::string> arguments = {
      "-c", "{ \"$0\" \"$@\"; echo $? > \"$STATUS_FILE\"; } | head -n 3", TREVALON_COMMAND};
  for (const auto& flag : With(NetworkFlags(), {"--all"})) arguments.push_back(flag);
  auto run = RunProgram("/bin/sh", arguments, Environment({"STATUS_FILE=" + status_file}));
  // This is the status of head; the command's own is checked from the file below.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(process::Lines(run.standard_output).size(), 3u) << run.standard_output;
  std::string status;
  // Reading a word drops the newline that echo adds. If the file was never written, the string
  // stays empty and the check fails.
  std::ifstream(status_file) >> status;
  EXPECT_EQ(status, "0");
  EXPECT_TRUE(source_->Devices(kSourceApp).empty());
  EXPECT_EQ(target_->Devices(kTargetApp).size(), static_cast<std::size_t>(kDevices));
}

TEST_F(SafeguardsTest, RefusesPositionalArgumentsWithStatus2) {
  SeedSource(1);
  struct Row {
    std::vector<std::string> more;
    std::string message;
  };
  // In the first row --device-id takes device-1 as its value, which leaves device-2 over. In the
  // last row "--" ends the flags, so --verbose counts as a positional argument although it looks
  // like a flag.
  const Row rows[] = {
      {{"--device-id", "device-1", "device-2"}, "unexpected argument \"device-2\""},
      {{"extra", "--all"}, "unexpected argument \"extra\""},
      {{"--all", "--", "--verbose"}, "unexpected argument \"--verbose\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    auto flags = NetworkFlags();
    flags.insert(flags.end(), row.more.begin(), row.more.end());
    auto run = Run(flags);
    // Status 2 sets wrong usage apart from the status 1 of a run that failed.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(Visible(run.standard_output), std::vector<std::string>{Line("ERROR", row.message)});
  }
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 0u);
}

}  // namespace
}  // namespace trevalon::testkit::e2e
