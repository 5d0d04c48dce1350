// The logging interface that every package logs through, the logger that does nothing, and the
// process-wide default logger, which does nothing until the command installs its console logger.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shared-utils/log/printf.h"
#include "shared-utils/log/value.h"
#include "utils/errors/error.h"

namespace trevalon::log {

enum class Level : std::uint8_t {
  kDebug = 0,
  kInfo = 1,
  kWarn = 2,
  kError = 3,
  kFatal = 4,
};

class Interface;
// A logger is shared: a derived logger belongs to whoever asked for it, and keeps what it derives
// from alive.
using Logger = std::shared_ptr<const Interface>;

// A leveled, structured logger. Loggers are immutable and may be used from any thread.
//
//   log->WithField("DeviceID", dev_id)->Info("Migrated device");
//   log->WithFields({{"method", method}, {"duration", elapsed}})->Debug("rpc-client: call done");
//   log->Warnf("Migrated %d out of %d devices", migrated, selected);
//
// The formatted forms take a format with the usual printf verbs (%v, %s, %d, %q, %x, %f, ...; see
// printf.h). Fatal logs at level fatal; a console logger then ends the process with status 1, while
// the logger that does nothing returns. Inside a class derived from Interface the member Error
// hides the error type: spell it trevalon::Error there.
class Interface {
 public:
  virtual ~Interface() = default;

  // Logs the message at the level, with this logger's fields.
  virtual void Log(Level level, std::string_view message) const = 0;
  // Formats the arguments into the format, then logs the result like Log. A logger that drops the
  // entry may skip the formatting.
  virtual void Logf(Level level, std::string_view format, std::span<const Value> args) const;

  // A new logger with this logger's fields and the error's ("error", and "source" where the error
  // records where it was made). This logger is unchanged.
  virtual Logger WithError(const trevalon::Error& err) const = 0;
  // A new logger with this logger's fields and the given one; a field of the same name is replaced.
  virtual Logger WithField(std::string_view name, Value value) const = 0;
  // Taken by value: a caller that hands over its fields spares a copy.
  virtual Logger WithFields(Fields fields) const = 0;
  // Logs the message at the level with this logger's fields and the given ones, as
  // WithFields(fields)->Log(level, message) does, without making that logger: for a caller that
  // logs one entry with fields of its own, such as a call's.
  virtual void LogFields(Level level, std::string_view message, Fields fields) const;

  void Debug(std::string_view message) const { Log(Level::kDebug, message); }
  void Info(std::string_view message) const { Log(Level::kInfo, message); }
  void Warn(std::string_view message) const { Log(Level::kWarn, message); }
  void Error(std::string_view message) const { Log(Level::kError, message); }
  void Fatal(std::string_view message) const { Log(Level::kFatal, message); }

  template <class... Args>
  void Debugf(std::string_view format, const Args&... args) const {
    LogWith(Level::kDebug, format, args...);
  }
  template <class... Args>
  void Infof(std::string_view format, const Args&... args) const {
    LogWith(Level::kInfo, format, args...);
  }
  template <class... Args>
  void Warnf(std::string_view format, const Args&... args) const {
    LogWith(Level::kWarn, format, args...);
  }
  template <class... Args>
  void Errorf(std::string_view format, const Args&... args) const {
    LogWith(Level::kError, format, args...);
  }
  template <class... Args>
  void Fatalf(std::string_view format, const Args&... args) const {
    LogWith(Level::kFatal, format, args...);
  }

 private:
  template <class... Args>
  void LogWith(Level level, std::string_view format, const Args&... args) const {
    const std::array<Value, sizeof...(Args)> values{Value(args)...};
    Logf(level, format, values);
  }
};

// The logger that does nothing: every operation returns at once, Fatal included, and the derived
// loggers are the same no-op logger.
Logger Noop();

// Makes the logger the process-wide default. Called once by the command before other threads run;
// it takes no lock. A null logger restores the no-op logger.
void Set(Logger logger);
// The current default logger; the no-op logger until Set is called.
Logger Get();

}  // namespace trevalon::log
