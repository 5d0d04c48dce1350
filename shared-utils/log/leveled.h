// The leveled logger that the console adapters stand on: a threshold and a handler that receives
// every finished entry. Loggers below the threshold drop entries; a fatal entry ends the process.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "shared-utils/log/log.h"
#include "shared-utils/log/value.h"
#include "utils/errors/error.h"

namespace trevalon::log {

// A finished entry: its fields are merged, a later value for a name having replaced an earlier one.
struct Entry {
  Level level = Level::kInfo;
  std::string message;
  std::chrono::system_clock::time_point time;
  Fields fields;
};

// Receives every entry that passes a logger's threshold. Called from any thread.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void HandleLog(const Entry& entry) = 0;
  // Writes out what the handler still holds of the entries handed to it; by default nothing.
  virtual void Flush() {}
};

// A threshold and a handler. Shared by every logger made from it, so that a threshold change
// applies to all of them.
class LeveledLogger {
 public:
  explicit LeveledLogger(std::shared_ptr<Handler> handler, Level threshold = Level::kInfo);

  Level Threshold() const { return threshold_.load(std::memory_order_relaxed); }
  void SetThreshold(Level level) { threshold_.store(level, std::memory_order_relaxed); }
  const std::shared_ptr<Handler>& handler() const { return handler_; }

  // Hands the entry to the handler unless its level is below the threshold. After a fatal entry the
  // handler and the standard streams are flushed and the process ends with status 1.
  void Log(Level level, std::string_view message, const Fields& fields) const;
  // The same with fields that the entry takes over.
  void Log(Level level, std::string_view message, Fields&& fields) const;

 private:
  std::shared_ptr<Handler> handler_;
  std::atomic<Level> threshold_;
};

// The fields that an attached error adds: "error" with its text and, when the error records where
// it was made, "source" ("function: file:line").
Fields ErrorFields(const trevalon::Error& err);

// Parses a level name: "debug", "info", "warn" or "warning", "error", "fatal", in any case; any
// other name fails with "invalid level".
[[nodiscard]] Result<Level> ParseLevel(std::string_view name);

}  // namespace trevalon::log
