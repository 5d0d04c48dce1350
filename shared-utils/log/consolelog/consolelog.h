// The logging interface in front of the leveled logger, and the console logger of the command: the
// leveled logger on standard output through the console handler.
#pragma once

#include <memory>
#include <string_view>

#include "shared-utils/log/leveled.h"
#include "shared-utils/log/log.h"

namespace trevalon::log::consolelog {

inline constexpr Level kDebugLevel = Level::kDebug;
inline constexpr Level kInfoLevel = Level::kInfo;
inline constexpr Level kWarnLevel = Level::kWarn;
inline constexpr Level kErrorLevel = Level::kError;
inline constexpr Level kFatalLevel = Level::kFatal;

using log::ParseLevel;

// A leveled logger seen through the logging interface. The leveled logger is shared, not copied, so
// a threshold change reaches every holder. Fatal and Fatalf end the process with status 1.
class InterfaceWrapper final : public Interface {
 public:
  explicit InterfaceWrapper(std::shared_ptr<LeveledLogger> logger) : logger_(std::move(logger)) {}

  void Log(Level level, std::string_view message) const override;
  void Logf(Level level, std::string_view format, std::span<const Value> args) const override;
  Logger WithError(const trevalon::Error& err) const override;
  Logger WithField(std::string_view name, Value value) const override;
  Logger WithFields(Fields fields) const override;
  void LogFields(Level level, std::string_view message, Fields fields) const override;

  // Sets the threshold from a level name. A name that ParseLevel rejects is logged as the fatal
  // entry "Could not parse log level" with the parser's error and the field "level", and the
  // process ends with status 1.
  void MustParseLevel(std::string_view name) const;

  const std::shared_ptr<LeveledLogger>& leveled() const { return logger_; }

 private:
  std::shared_ptr<LeveledLogger> logger_;
};

// The leveled logger behind the logging interface.
std::shared_ptr<InterfaceWrapper> Wrap(std::shared_ptr<LeveledLogger> logger);

// The console logger: threshold info, a console handler on standard output with colour decided from
// the environment.
std::shared_ptr<InterfaceWrapper> Stdout();

}  // namespace trevalon::log::consolelog
