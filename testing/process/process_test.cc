/*
 * Runs small system programs through RunProcess to check its streams, exit status, environment,
 * limit and start failure, and checks Lines on literal text. Programs are named by absolute path
 * because execve does not search PATH.
 */
#include "testing/process/process.h"

#include <gtest/gtest.h>

namespace trevalon::testkit::process {
namespace {

TEST(RunProcess, CapturesBothStreamsAndTheExitStatus) {
  auto result = RunProcess(
      "/bin/sh", {.arguments = {"-c", "echo out; echo err >&2; exit 3"}, .environment = {}});
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_EQ(result->exit_status, 3);
  EXPECT_EQ(result->standard_output, "out\n");
  EXPECT_EQ(result->standard_error, "err\n");
  EXPECT_FALSE(result->killed);
}

// HOME is not passed on from the test's own environment, so it expands to nothing after the bar.
TEST(RunProcess, PassesExactlyTheGivenEnvironment) {
  auto result =
      RunProcess("/bin/sh", {.arguments = {"-c", "echo \"$A|$HOME\""}, .environment = {"A=1"}});
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_EQ(result->standard_output, "1|\n");
}

TEST(RunProcess, KillsAProgramThatOutrunsItsLimit) {
  auto result = RunProcess(
      "/bin/sleep", {.arguments = {"30"}, .environment = {}, .limit = std::chrono::seconds(1)});
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_TRUE(result->killed);
  // Nine is SIGKILL, sent after one second, long before the sleep of 30 would end.
  EXPECT_EQ(result->exit_status, 128 + 9);
}

// The fork succeeds here; it is the failed exec, reported back by the child, that makes the Result
// an error.
TEST(RunProcess, FailsForAMissingProgram) {
  auto result = RunProcess("/nonexistent/program", {});
  EXPECT_FALSE(result.ok());
}

TEST(Lines, SplitsAtLineEnds) {
  EXPECT_EQ(Lines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(Lines("").empty());
}

}  // namespace
}  // namespace trevalon::testkit::process
