// The console handler: one line of text per log entry, the level word, the message and the fields
// sorted by name, coloured with ANSI escape sequences when the terminal supports colour.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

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

class Handler final : public log::Handler {
 public:
  // A handler on the stream, with colour decided from the environment now. The stream is not owned
  // and must outlive the handler.
  static std::shared_ptr<Handler> New(std::ostream& writer);

  Handler(std::ostream& writer, bool use_color) : writer_(writer), use_color_(use_color) {}

  // Writes the entry's line. Control characters (C0, DEL and C1) and the bidirectional overrides
  // and isolates of the message and of the field values are written escaped ("\n", "\x1b",
  // "\u009b", "\u202e"), and bytes that are not valid UTF-8 as "\xNN", so that logged text cannot
  // start a line, drive the terminal or reorder the line. Failures of the stream are not reported.
  void HandleLog(const log::Entry& entry) override;

  bool UseColor() const { return use_color_; }

 private:
  std::mutex mu_;  // held while one line is written
  std::ostream& writer_;
  const bool use_color_;
};

// The line of an entry, without the line end.
std::string FormatLine(const log::Entry& entry, bool use_color);

}  // namespace trevalon::handlers::cli
