/*
 * Tests the wrapper with a logger that only records, so that the level and the exact text of each
 * line can be compared. The first two tests call the wrapper directly, and the third sends lines
 * through gpr_log after SetGrpcLogger has put the recorder behind the library.
 */
#include "shared-utils/log/transportlog/transportlog.h"

#include <grpc/support/log.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace trevalon::log::transportlog {
namespace {

// Keeps the level and text of each line, dropping fields.
class Recorder final : public Interface {
 public:
  struct Line {
    Level level;
    std::string message;
    bool operator==(const Line&) const = default;
  };
  void Log(Level level, std::string_view message) const override {
    // Log is const, so the mutex and the vector it appends to are mutable.
    std::lock_guard lock(mu_);
    lines_.push_back(Line{level, std::string(message)});
  }
  // The wrapper derives no loggers with fields, so null is enough for these three.
  Logger WithError(const trevalon::Error&) const override { return nullptr; }
  Logger WithField(std::string_view, Value) const override { return nullptr; }
  Logger WithFields(Fields) const override { return nullptr; }

  std::vector<Line> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<Line> lines_;
};

TEST(TransportWrapper, JoinsValuesAsTheLibraryExpects) {
  auto recorder = std::make_shared<Recorder>();
  TransportWrapper wrapper = Wrap(recorder);
  wrapper.Print(1, 2);
  wrapper.Print("a", "b");
  wrapper.Println("a", "b");
  wrapper.Print("a", 1);
  // Only 2.5 and true are neighbours without a text between or beside them, so the one blank falls
  // there: "1a2.5 true".
  wrapper.Println(1, "a", 2.5, true);
  wrapper.Printf("transport: %s %d", "closing", 3);
  using L = Recorder::Line;
  EXPECT_EQ(recorder->Lines(),
            (std::vector<L>{{Level::kDebug, "1 2"},
                            {Level::kDebug, "ab"},
                            {Level::kDebug, "ab"},
                            {Level::kDebug, "a1"},
                            {Level::kDebug, "1a2.5 true"},
                            {Level::kDebug, "transport: closing 3"}}));
}

// The recorder's Log returns even for a fatal line, which lets all three fatal forms run in one
// process.
TEST(TransportWrapper, FatalFormsLogAtFatalAndReturnWhenTheLoggerDoes) {
  auto recorder = std::make_shared<Recorder>();
  TransportWrapper wrapper = Wrap(recorder);
  wrapper.Fatal("x", 1);
  wrapper.Fatalln(1, 2);
  wrapper.Fatalf("%d!", 3);
  using L = Recorder::Line;
  EXPECT_EQ(recorder->Lines(),
            (std::vector<L>{{Level::kFatal, "x1"}, {Level::kFatal, "1 2"}, {Level::kFatal, "3!"}}));
}

TEST(SetGrpcLogger, RoutesEveryLibraryLineToDebug) {
  auto recorder = std::make_shared<Recorder>();
  SetGrpcLogger(recorder);
  gpr_log(GPR_DEBUG, "debug line %d", 1);
  gpr_log(GPR_INFO, "info line");
  gpr_log(GPR_ERROR, "error line %s", "x");
  // The library's logger is shared by the whole process. Taking the recorder out here keeps the
  // next line, and those of later tests, from reaching it.
  SetGrpcLogger(nullptr);
  gpr_log(GPR_DEBUG, "not seen");
  using L = Recorder::Line;
  EXPECT_EQ(recorder->Lines(),
            (std::vector<L>{{Level::kDebug, "debug line 1"},
                            {Level::kDebug, "info line"},
                            {Level::kDebug, "error line x"}}));
}

}  // namespace
}  // namespace trevalon::log::transportlog
