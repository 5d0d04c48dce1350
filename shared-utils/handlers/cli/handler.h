// The console handler: one line of text per log entry, the level word, the message and the fields
// sorted by name, coloured with ANSI escape sequences when the terminal supports colour.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "shared-utils/log/leveled.h"

namespace trevalon::handlers::cli {

// ANSI foreground colours.
inline constexpr int kGray = 90;
inline constexpr int kBlue = 34;
inline constexpr int kYellow = 33;
inline constexpr int kRed = 31;

// The level word and colour of each level, by level number.
inline constexpr std::array<std::string_view, 5> kStrings = {
    "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
inline constexpr std::array<int, 5> kColors = {kGray, kBlue, kYellow, kRed, kRed};

// Whether the terminal takes colour: COLORTERM is non-empty, or TERM contains "color" or "xterm"
// (case-sensitive). Null stands for an unset variable.
bool ColorFromEnvironment(const char* colorterm, const char* term);

// How the lines reach the stream: each one at once (for a terminal, where someone reads along), or
// gathered into blocks, each written out at the latest kHoldAtMost after its first line.
enum class Flushing : std::uint8_t { kEachLine, kBlocks };

// The longest time a line is held in a block, and the size at which a block is written at once.
inline constexpr std::chrono::milliseconds kHoldAtMost{100};
inline constexpr std::size_t kBlockSize = std::size_t{32} << 10;

class Handler final : public log::Handler {
 public:
  // A handler on the stream, with colour decided from the environment now. The stream is not owned
  // and must outlive the handler.
  static std::shared_ptr<Handler> New(std::ostream& writer,
                                      Flushing flushing = Flushing::kEachLine);

  Handler(std::ostream& writer, bool use_color, Flushing flushing = Flushing::kEachLine);
  // Writes out the lines still held.
  ~Handler() override;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Writes the entry's line. Control characters (C0, DEL and C1) and the bidirectional overrides
  // and isolates of the message and of the field values are written escaped ("\n", "\x1b",
  // "\u009b", "\u202e"), and bytes that are not valid UTF-8 as "\xNN", so that logged text cannot
  // start a line, drive the terminal or reorder the line. Failures of the stream are not reported.
  void HandleLog(const log::Entry& entry) override;
  // Writes out the lines held in the current block and flushes the stream.
  void Flush() override;

  bool UseColor() const { return use_color_; }

 private:
  // Writes the held lines; mu_ is held.
  void WriteHeld();
  // The watcher of kBlocks: writes a block out once its first line was held kHoldAtMost.
  void WriteLate();

  std::mutex mu_;  // held while lines are written or held
  std::ostream& writer_;
  const bool use_color_;
  const Flushing flushing_;
  std::string held_;  // whole lines, not yet written
  std::chrono::steady_clock::time_point held_since_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread watcher_;  // runs WriteLate, for kBlocks only
};

// The line of an entry, without the line end.
std::string FormatLine(const log::Entry& entry, bool use_color);
// Appends the line of an entry, without the line end.
void AppendLine(std::string& out, const log::Entry& entry, bool use_color);

}  // namespace trevalon::handlers::cli
