// A logger for tests that keeps every entry (level, message, merged fields) at every level, through
// the real console adapter, so tests see fields exactly as the console handler would.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared-utils/log/leveled.h"
#include "shared-utils/log/log.h"

namespace trevalon::testkit::logrecorder {

class LogRecorder {
 public:
  LogRecorder();

  // The logger that records; its threshold is debug.
  const log::Logger& Logger() const { return logger_; }
  // Every entry so far, in order.
  std::vector<log::Entry> Entries() const;
  // The entries whose message is `message`.
  std::vector<log::Entry> WithMessage(std::string_view message) const;
  // The messages in order.
  std::vector<std::string> Messages() const;

  // The text of a field of an entry, or nullopt when the entry has no such field.
  static std::optional<std::string> Field(const log::Entry& e, std::string_view name);
  // The names of the entry's fields, sorted.
  static std::vector<std::string> FieldNames(const log::Entry& e);

 private:
  class Handler;
  std::shared_ptr<Handler> handler_;
  log::Logger logger_;
};

// Makes a recorder the process-wide default logger for the life of the object.
class ScopedDefaultLogger {
 public:
  explicit ScopedDefaultLogger(const LogRecorder& rec) : previous_(log::Get()) {
    log::Set(rec.Logger());
  }
  ~ScopedDefaultLogger() { log::Set(previous_); }
  ScopedDefaultLogger(const ScopedDefaultLogger&) = delete;
  ScopedDefaultLogger& operator=(const ScopedDefaultLogger&) = delete;

 private:
  log::Logger previous_;
};

}  // namespace trevalon::testkit::logrecorder
