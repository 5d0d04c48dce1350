/*
 * Checks the logging interface end to end: entries go through InterfaceWrapper or a logger derived
 * from it, the leveled logger and an uncoloured console handler, and the resulting text is
 * compared. Console bundles that chain with a string stream, and Line builds the expected text.
 * The tests of fatal entries log to standard error instead, since they run in a child process
 * whose output is matched there.
 */
#include "shared-utils/log/consolelog/consolelog.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "shared-utils/handlers/cli/handler.h"

namespace trevalon::log::consolelog {
namespace {

// The head is the level word already padded to six, and fields bring their own leading space.
// Taking the larger of the two sizes keeps resize from cutting a message longer than forty.
std::string Line(const std::string& head, std::string message, const std::string& fields = "") {
  message.resize(std::max<std::size_t>(message.size(), 40), ' ');
  return head + " " + message + fields + "\n";
}

// The order of the members matters: the handler refers to out, so out is built first and destroyed
// last.
struct Console {
  std::ostringstream out;
  std::shared_ptr<InterfaceWrapper> logger =
      Wrap(std::make_shared<LeveledLogger>(std::make_shared<handlers::cli::Handler>(out, false)));
};

TEST(InterfaceWrapper, LogsAtEachLevelFromInfoOn) {
  Console c;
  c.logger->Debug("hidden");
  c.logger->Debugf("hidden %d", 1);
  c.logger->Info("Connecting to source...");
  c.logger->Warnf("Migrated %d out of %d devices", 1, 2);
  c.logger->Error("Could not list devices of source application");
  // One comparison of the whole output also proves that the two debug entries left nothing behind.
  EXPECT_EQ(c.out.str(),
            Line("  INFO", "Connecting to source...") +
                Line("  WARN", "Migrated 1 out of 2 devices") +
                Line(" ERROR", "Could not list devices of source application"));
}

TEST(InterfaceWrapper, MustParseLevelChangesTheThresholdOfEveryHolder) {
  struct Row {
    const char* name;
    Level level;
  };
  // Case does not matter, and "warning" is accepted as another name for warn.
  const Row rows[] = {{"debug", kDebugLevel},
                      {"DEBUG", kDebugLevel},
                      {"Info", kInfoLevel},
                      {"warn", kWarnLevel},
                      {"warning", kWarnLevel},
                      {"ERROR", kErrorLevel},
                      {"fatal", kFatalLevel}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new console per row, so that a threshold set by one row cannot satisfy the next.
    Console c;
    c.logger->MustParseLevel(row.name);
    EXPECT_EQ(c.logger->leveled()->Threshold(), row.level);
  }
  Console c;
  // A second wrapper around the same leveled logger. It has to see the threshold set through the
  // first.
  Logger same = Wrap(c.logger->leveled());
  c.logger->MustParseLevel("debug");
  same->Debug("now shown");
  EXPECT_EQ(c.out.str(), Line(" DEBUG", "now shown"));
}

TEST(InterfaceWrapper, DerivedLoggersAddFieldsWithoutChangingTheirParent) {
  Console c;
  Logger device = c.logger->WithField("DeviceID", "dev1");
  // DeviceID is given again, so dev2 replaces dev1 in this logger only. In the output DeviceID
  // precedes Devices, as "I" sorts before "s" by byte value.
  Logger both = device->WithFields({{"Devices", 2}, {"DeviceID", "dev2"}});
  device->Info("Migrated device");
  both->Info("again");
  // Logged after the others were derived, to show that the parent still has no fields.
  c.logger->Info("Migrated all devices");
  device->WithField("DeviceID", "dev3")->Info("replaced");
  EXPECT_EQ(c.out.str(),
            Line("  INFO", "Migrated device", " DeviceID=dev1") +
                Line("  INFO", "again", " DeviceID=dev2 Devices=2") +
                Line("  INFO", "Migrated all devices") +
                Line("  INFO", "replaced", " DeviceID=dev3"));
}

// LogFields writes the line that WithFields and Log write, from either kind of logger.
TEST(InterfaceWrapper, LogFieldsLogsAsWithFieldsDoes) {
  for (const bool derived : {false, true}) {
    SCOPED_TRACE(derived ? "a derived logger" : "the wrapper");
    // Two separate consoles, so that the output of the two ways can be compared.
    Console made, direct;
    const auto from = [derived](Console& c) -> Logger {
      return derived ? c.logger->WithField("DeviceID", "dev1") : Logger(c.logger);
    };
    // In the derived case DeviceID is already dev1, so both ways must also agree on replacing it.
    const Fields fields{{"method", "/m"}, {"DeviceID", "dev2"}, {"duration", 3}};
    from(made)->WithFields(fields)->Info("rpc-client: call done");
    from(direct)->LogFields(Level::kInfo, "rpc-client: call done", fields);
    // Has no counterpart in made, so the comparison fails if this entry is written.
    from(direct)->LogFields(Level::kDebug, "below the threshold", fields);
    EXPECT_EQ(direct.out.str(), made.out.str());
    // Guards against two outputs that are equal but lack the fields.
    EXPECT_NE(direct.out.str().find("DeviceID=dev2 duration=3 method=/m"), std::string::npos);
  }
}

TEST(InterfaceWrapper, WithErrorAddsTheErrorAndWhereItWasMade) {
  Console c;
  Error plain = Error::New("boom");
  c.logger->WithError(plain)->Warn("Could not delete source device");
  c.logger->WithError(Error::FromStatus(GrpcCode::kNotFound, "not found"))
      ->WithField("DeviceID", "d")
      ->Warn("x");
  // Put together from the error's own record, so the test holds when its lines move. The status
  // error below is expected without a source field.
  std::string where = std::string(plain.Where()->function) + ": " +
                      std::string(plain.Where()->file) + ":" + std::to_string(plain.Where()->line);
  EXPECT_EQ(
      c.out.str(),
      Line("  WARN", "Could not delete source device", " error=boom source=" + where) +
          Line("  WARN", "x", " DeviceID=d error=rpc error: code = NotFound desc = not found"));
}

// Standard error is what EXPECT_EXIT matches its pattern against.
std::shared_ptr<InterfaceWrapper> OnStandardError() {
  return Wrap(
      std::make_shared<LeveledLogger>(std::make_shared<handlers::cli::Handler>(std::cerr, false)));
}

TEST(InterfaceWrapperDeathTest, FatalWritesTheLineAndEndsWithStatusOne) {
  // The space before "+" stands for one or more spaces: the message has 22 characters, so 18 of
  // padding and the separator precede the field.
  EXPECT_EXIT(OnStandardError()->WithField("ID", "x")->Fatal("Could not read CA file"),
              testing::ExitedWithCode(1),
              "^ FATAL Could not read CA file +ID=x\n$");
  EXPECT_EXIT(
      OnStandardError()->Fatalf("bad %s", "flag"), testing::ExitedWithCode(1), " FATAL bad flag");
}

TEST(InterfaceWrapperDeathTest, MustParseLevelOfAnUnknownNameEndsWithStatusOne) {
  // The line has no source field, which agrees with the parser's error carrying no place of
  // origin, as the ParseLevel test checks.
  EXPECT_EXIT(OnStandardError()->MustParseLevel("verbose"),
              testing::ExitedWithCode(1),
              "^ FATAL Could not parse log level +error=invalid level level=verbose\n$");
}

TEST(ParseLevel, RejectsUnknownNamesWithOneErrorValue) {
  EXPECT_EQ(ParseLevel("verbose").error().Text(), "invalid level");
  // Different bad names give equal errors, so the rejected name is not part of the error;
  // MustParseLevel adds it as the field "level".
  EXPECT_EQ(ParseLevel("").error(), ParseLevel("trace").error());
  EXPECT_FALSE(ParseLevel("verbose").error().Where());
}

TEST(Stdout, StartsAtInfo) {
  auto logger = Stdout();
  // Reads the threshold without logging, so the result does not depend on the colour settings of
  // the environment.
  EXPECT_EQ(logger->leveled()->Threshold(), kInfoLevel);
}

}  // namespace
}  // namespace trevalon::log::consolelog
