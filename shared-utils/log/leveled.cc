#include "shared-utils/log/leveled.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "core/format/format.h"

namespace trevalon::log {

LeveledLogger::LeveledLogger(std::shared_ptr<Handler> handler, Level threshold)
    : handler_(std::move(handler)), threshold_(threshold) {}

void LeveledLogger::Log(Level level, std::string_view message, const Fields& fields) const {
  // Copied only for an entry that is handled.
  Log(level, message, level >= Threshold() ? Fields(fields) : Fields());
}

void LeveledLogger::Log(Level level, std::string_view message, Fields&& fields) const {
  if (level >= Threshold()) {
    Entry entry{level, std::string(message), std::chrono::system_clock::now(), std::move(fields)};
    handler_->HandleLog(entry);
  }
  if (level == Level::kFatal) {
    // End at once, like a process exit that runs no clean-up: other threads may still be working.
    handler_->Flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

Fields ErrorFields(const trevalon::Error& err) {
  Fields fields;
  fields.Set("error", err.Text());
  if (const auto& where = err.Where(); where) {
    std::string source;
    source.append(where->function).append(": ").append(where->file).push_back(':');
    source.append(std::to_string(where->line));
    fields.Set("source", std::move(source));
  }
  return fields;
}

Result<Level> ParseLevel(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "debug") return Level::kDebug;
  if (lower == "info") return Level::kInfo;
  if (lower == "warn" || lower == "warning") return Level::kWarn;
  if (lower == "error") return Level::kError;
  if (lower == "fatal") return Level::kFatal;
  // A named error without a recorded place, so that it adds no "source" field when logged.
  static const Error kInvalidLevel = Error::Plain("invalid level");
  return kInvalidLevel;
}

}  // namespace trevalon::log
