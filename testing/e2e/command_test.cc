// The command's front: usage text, flag parsing, the checks in their order, CA files, access keys
// from the environment and the exit statuses.
#include <algorithm>
#include <fstream>

#include "testing/e2e/command_fixture.h"

namespace trevalon::testkit::e2e {
namespace {

// Each default stands in two rows of the table in UsageText, once for the source and once for the
// target. The tests that migrate pass the local discovery address by flag, so these hosts matter
// there only as printed text.
constexpr const char* kAccountServer = "https://account.vornakel.example";
constexpr const char* kDiscoveryServer = "discovery.vornakel.example:1900";

// The usage text: one line per flag in name order, the usage texts in one column three blanks
// after the longest head.
std::string UsageText() {
  // One row of the usage text. A null default_value means that the line ends after the usage, with
  // no default in parentheses.
  struct Flag {
    const char* head;
    const char* usage;
    const char* default_value;
  };
  // Nothing sorts the rows, so a new flag has to be put at its place in name order by hand, or the
  // text will not match the command's.
  const Flag flags[] = {
      {"--all", "migrate all devices", nullptr},
      {"--ca strings", "path to CA certificate file", nullptr},
      {"--device-id string", "id of the device to migrate", nullptr},
      {"--insecure-skip-verify", "Skip TLS certificate verification", nullptr},
      {"--source-access-key string", "access key of the source application", nullptr},
      {"--source-account-server string",
       "account server for the source application",
       kAccountServer},
      {"--source-app-id string", "id of the source application", nullptr},
      {"--source-discovery-server string",
       "discovery server for the source application",
       kDiscoveryServer},
      {"--target-access-key string", "access key of the target application", nullptr},
      {"--target-account-server string",
       "account server for the target application",
       kAccountServer},
      {"--target-app-id string", "id of the target application", nullptr},
      {"--target-discovery-server string",
       "discovery server for the target application",
       kDiscoveryServer},
  };
  // The longest head has 32 characters, which puts the usage column at 35. A flag with a longer
  // head must take its place here: the padding below is an unsigned difference, and a head of more
  // than 35 characters would make it wrap to a huge count.
  constexpr std::size_t kColumn = std::string_view("--source-discovery-server string").size() + 3;
  std::string text = "Usage of trevalon:\n";
  for (const auto& f : flags) {
    std::string head(f.head);
    // The blanks fill each head up to the column: "--all" has 5 characters and gets 30 blanks, the
    // longest head has 32 and gets 3.
    text.append("      ").append(head).append(kColumn - head.size(), ' ').append(f.usage);
    if (f.default_value != nullptr)
      text.append(" (default \"").append(f.default_value).append("\")");
    text.append("\n");
  }
  return text;
}

TEST_F(CommandTest, WritesTheUsageTextOnAHelpRequest) {
  for (const char* flag : {"-h", "--help"}) {
    SCOPED_TRACE(flag);
    auto run = Run({flag});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, UsageText());
    EXPECT_EQ(run.standard_output, "");
  }
}

// Without -h these arguments would end with status 1, since the source access key is missing. The
// flag also stands between others, so it need not come first to win.
TEST_F(CommandTest, HelpComesBeforeTheChecks) {
  auto run = Run({"--source-app-id", kSourceApp, "-h", "--all"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, UsageText());
  EXPECT_EQ(run.standard_output, "");
}

// Parse errors have a status of their own, 2, where the failed checks further down end with 1.
// They are logged to standard output as one ERROR line, without the usage text.
TEST_F(CommandTest, LogsAParseErrorAndEndsWithStatus2) {
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
    // Rows that leave this out are compared as whole lines. Only the row whose message goes on
    // with the boolean parser's reason sets it to false.
    bool whole = true;  // else the message is the start of the line's message
  };
  const Row rows[] = {
      {{"--verbose"}, "unknown flag: --verbose"},
      {{"--source-app-id"}, "flag needs an argument: --source-app-id"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      // The reason after the colon is the boolean parser's own.
      {{"--all=maybe"}, "invalid argument \"maybe\" for \"--all\" flag: ", false},
      {{"---all"}, "bad flag syntax: ---all"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    auto run = Run(row.arguments);
    EXPECT_EQ(run.exit_status, 2);
    auto lines = Visible(run.standard_output);
    // The lines are indexed below, so a wrong count has to end the test here, with the raw output
    // in the failure text.
    ASSERT_EQ(lines.size(), 1u) << run.standard_output;
    if (row.whole) {
      EXPECT_EQ(lines[0], Line("ERROR", row.message));
    } else {
      // The level is spelled out here because only the start of the line is compared. Levels are
      // aligned to the right: one blank stands before ERROR, two before WARN.
      EXPECT_EQ(lines[0].rfind(" ERROR " + row.message, 0), 0u) << lines[0];
    }
    EXPECT_EQ(run.standard_error, "");
  }
}

// Each of the first five rows adds the flag that the row before was missing, so its message
// belongs to the next check in line: source ID, source key, target ID, target key, then the choice
// of devices. Swapping two checks in the command would change the message of at least one row.
TEST_F(CommandTest, ChecksTheFlagsInOrder) {
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Row rows[] = {
      {{}, "The id of the source application was not specified"},
      {{"--source-app-id", kSourceApp},
       "The access key of the source application was not specified"},
      {{"--source-app-id", kSourceApp, "--source-access-key", kSourceKey},
       "The id of the target application was not specified"},
      {{"--source-app-id",
        kSourceApp,
        "--source-access-key",
        kSourceKey,
        "--target-app-id",
        kTargetApp},
       "The access key of the target application was not specified"},
      {{"--source-app-id",
        kSourceApp,
        "--source-access-key",
        kSourceKey,
        "--target-app-id",
        kTargetApp,
        "--target-access-key",
        kTargetKey},
       "No devices to migrate; either specify one or use --all"},
      {{"--source-app-id",
        kSourceApp,
        "--source-access-key",
        kSourceKey,
        "--target-app-id",
        kTargetApp,
        "--target-access-key",
        kTargetKey,
        "--device-id",
        "device-1",
        "--all"},
       "Either specify one device or use --all; not both"},
      // Only emptiness is checked: a malformed ID passes and the checks go on.
      {{"--source-app-id", "Not An ID"},
       "The access key of the source application was not specified"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    auto run = Run(row.arguments);
    EXPECT_EQ(run.exit_status, 1);
    // The whole visible output is compared, so a run that went on after the first failed check and
    // logged a second line would not pass.
    EXPECT_EQ(Visible(run.standard_output), std::vector<std::string>{Line("FATAL", row.message)});
  }
  EXPECT_EQ(source_->Calls("GetDevice") + target_->Calls("GetDevice"), 0u);
}

TEST_F(CommandTest, TakesTheAccessKeysFromTheEnvironment) {
  SeedSource(1);
  // The flags are written out here because NetworkFlags() already holds both access keys, and
  // those would hide whether the environment was read.
  auto run = Run({"--source-app-id",
                  kSourceApp,
                  "--target-app-id",
                  kTargetApp,
                  "--source-discovery-server",
                  net_->DiscoveryAddress(),
                  "--target-discovery-server",
                  net_->DiscoveryAddress(),
                  "--ca",
                  net_->CAFile().string(),
                  "--all"},
                 {std::string("TREVALON_SOURCE_ACCESS_KEY=") + kSourceKey,
                  std::string("TREVALON_TARGET_ACCESS_KEY=") + kTargetKey});
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  // The handlers record the metadata of the calls they receive, which shows the key that was
  // really sent. Comparing with a vector of one value also rules out a key that is sent twice.
  EXPECT_EQ(source_->LastMetadata("GetDevice", "key"), std::vector<std::string>{kSourceKey});
  EXPECT_EQ(target_->LastMetadata("SetDevice", "key"), std::vector<std::string>{kTargetKey});
  EXPECT_EQ(target_->Devices(kTargetApp).size(), 1u);
}

// Both variables hold a key that the handlers would refuse, so the run can succeed only with the
// keys from NetworkFlags(). The source key is looked up below; the target key is covered by the
// exit status, as a refused write ends a run with 1.
TEST_F(CommandTest, AccessKeyFlagsWinOverTheEnvironment) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--all"}),
                 {"TREVALON_SOURCE_ACCESS_KEY=wrong", "TREVALON_TARGET_ACCESS_KEY=wrong"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "key"),
            std::vector<std::string>{kSourceKey});
}

TEST_F(CommandTest, StillChecksAnAccessKeyMissingFromFlagsAndEnvironment) {
  // The source key comes from the environment and passes its check. The target variable is set but
  // has nothing after the equals sign, which counts as missing, so the check for the target key is
  // the one that fails.
  auto run =
      Run({"--source-app-id", kSourceApp, "--target-app-id", kTargetApp, "--all"},
          {std::string("TREVALON_SOURCE_ACCESS_KEY=") + kSourceKey, "TREVALON_TARGET_ACCESS_KEY="});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Visible(run.standard_output),
            std::vector<std::string>{
                Line("FATAL", "The access key of the target application was not specified")});
}

// The command's own texts hold no key and are never rewritten, however short or common a key is;
// what the lines carry besides is.
TEST_F(CommandTest, HidesShortOrCommonKeysWithoutRewritingItsOwnTexts) {
  SeedSource(1);
  auto untrusted = NetworkFlags();
  // NetworkFlags() ends with --ca and its path, so cutting two items removes the flag together
  // with its value. Other tests rely on the same order, here and in the migration tests.
  untrusted.resize(untrusted.size() - 2);  // no --ca: the dial to discovery fails
  untrusted[3] = "device";                 // the value of --source-access-key
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    std::vector<std::string> lines;
  };
  // Both keys occur inside the expected texts: "k" in the word "key", and "device" in "Could not
  // manage devices". If hiding a key touched the command's own words, these lines would come out
  // changed.
  const Row rows[] = {
      {"a one-letter key",
       {"--source-app-id", kSourceApp, "--source-access-key", "k", "--target-app-id", kTargetApp},
       1,
       {Line("FATAL", "The access key of the target application was not specified")}},
      {"a common word",
       With(untrusted, {"--all"}),
       1,
       {Line("INFO", "Connecting to source..."),
        Line("ERROR",
             "Could not manage devices of source application",
             {{"error", "could not connect to " + net_->DiscoveryAddress()}})}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = Run(row.arguments);
    EXPECT_EQ(run.exit_status, row.exit_status);
    auto lines = Visible(run.standard_output);
    // The counts must agree before the loop, which uses one index for both vectors.
    ASSERT_EQ(lines.size(), row.lines.size()) << run.standard_output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Only the start is compared, since the connection error may carry more text after the
      // address.
      EXPECT_EQ(lines[i].rfind(row.lines[i], 0), 0u) << lines[i];
    }
  }
}

TEST_F(CommandTest, EndsOnACAFileThatCannotBeRead) {
  auto missing = (net_->StateDir() / "missing.pem").string();
  auto flags = NetworkFlags();
  flags.back() = missing;  // the value of --ca
  // The flag --ca is given twice, first with the missing file and then with a good one. The run
  // still fails, so a second --ca adds to the first and does not replace it, and the files are
  // read in the order given.
  auto run = Run(With(flags, {"--ca", net_->CAFile().string(), "--all"}));
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Visible(run.standard_output);
  ASSERT_EQ(lines.size(), 1u) << run.standard_output;
  EXPECT_EQ(lines[0],
            Line("FATAL",
                 "Could not read CA file",
                 {{"error", "open " + missing + ": no such file or directory"}}));
  // No CA file after the failing one is read, and the network is not used.
  EXPECT_TRUE(DebugLines(run.standard_output).empty()) << run.standard_output;
  // The list call is the first one that a run with --all makes to the source handler for its
  // devices, so a count of zero shows that the migration never began.
  EXPECT_EQ(source_->Calls("GetDevicesForApplication"), 0u);
}

TEST_F(CommandTest, LogsEachCAFileThatAddsCertificates) {
  auto empty = (net_->StateDir() / "empty.pem").string();
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before the command starts.
  std::ofstream(empty) << "no certificates here\n";
  SeedSource(1);
  auto flags = NetworkFlags();
  // One --ca value can name several files, separated by commas. The useless file comes first, so
  // the run succeeds only if the command goes on to the second.
  flags.back() = empty + "," + net_->CAFile().string();
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  auto debug = DebugLines(run.standard_output);
  EXPECT_NE(std::find(debug.begin(),
                      debug.end(),
                      Line("DEBUG", "Add CA certificates", {{"CAFile", net_->CAFile().string()}})),
            debug.end())
      << run.standard_output;
  // The file without certificates is named in a warning.
  auto visible = Visible(run.standard_output);
  // The warning is found by its level and its CAFile field; neither its wording nor its place
  // among the lines is fixed here.
  auto warning = std::find_if(visible.begin(), visible.end(), [&](const std::string& line) {
    return line.rfind("  WARN ", 0) == 0 && line.find(" CAFile=" + empty) != std::string::npos;
  });
  EXPECT_NE(warning, visible.end()) << run.standard_output;
  EXPECT_EQ(target_->Devices(kTargetApp).size(), 1u);
}

TEST_F(CommandTest, WarnsWhenCertificatesAreNotVerified) {
  SeedSource(1);
  auto flags = NetworkFlags();
  flags.resize(flags.size() - 2);  // no --ca: the discovery server is trusted only unverified
  auto run = Run(With(flags, {"--all", "--insecure-skip-verify"}));
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  auto visible = Visible(run.standard_output);
  // The checks below read the first line and step one past begin(), which needs at least one line.
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible[0].rfind("  WARN ", 0), 0u) << run.standard_output;
  // After the warning, the output has to be exactly that of a normal migration of one device.
  EXPECT_EQ(std::vector<std::string>(visible.begin() + 1, visible.end()),
            Concat({Connected(),
                    {Line("INFO", "Selected devices for migration", {{"Devices", "1"}}),
                     Line("INFO", "Migrated device", {{"DeviceID", "device-1"}}),
                     Line("INFO", "Migrated all devices")}}));
}

TEST_F(CommandTest, FailsToConnectToADiscoveryServerItDoesNotTrust) {
  SeedSource(1);
  auto flags = NetworkFlags();
  flags.resize(flags.size() - 2);  // no --ca: the platform's roots do not hold the local CA
  auto run = Run(With(flags, {"--all"}));
  EXPECT_EQ(run.exit_status, 1);
  auto lines = Visible(run.standard_output);
  // Two lines mean that the run stopped while connecting to the source; nothing about the target
  // was logged.
  ASSERT_EQ(lines.size(), 2u) << run.standard_output;
  EXPECT_EQ(lines[0], Line("INFO", "Connecting to source..."));
  // The failed handshake ends the dial at once, with an error that names the address.
  EXPECT_EQ(lines[1].rfind(Line("ERROR",
                                "Could not manage devices of source application",
                                {{"error", "could not connect to " + net_->DiscoveryAddress()}}),
                           0),
            0u)
      << lines[1];
  // A run that cannot connect must leave the source as it was.
  EXPECT_EQ(source_->Devices(kSourceApp).size(), 1u);
}

TEST_F(CommandTest, SendsTheClientsNameVersionAndKey) {
  SeedSource(1);
  auto run = Run(With(NetworkFlags(), {"--device-id", "device-1"}));
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  // What the client says of itself is checked on a read at the source and on a write at the
  // target, so both connections are covered.
  EXPECT_EQ(source_->LastMetadata("GetDevice", "service-name"),
            std::vector<std::string>{"device-trevalon"});
  EXPECT_EQ(source_->LastMetadata("GetDevice", "service-version"),
            std::vector<std::string>{"2.0.0"});
  EXPECT_EQ(source_->LastMetadata("GetDevice", "net-address"), std::vector<std::string>{""});
  EXPECT_EQ(target_->LastMetadata("SetDevice", "service-name"),
            std::vector<std::string>{"device-trevalon"});
  EXPECT_EQ(target_->LastMetadata("SetDevice", "key"), std::vector<std::string>{kTargetKey});
}

}  // namespace
}  // namespace trevalon::testkit::e2e
