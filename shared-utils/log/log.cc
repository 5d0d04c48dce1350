/*
 * Keeps the process-wide default logger in one atomic pointer that is never null, and supplies the
 * shared no-op logger and the base forms of the formatted and with-fields calls.
 */
#include "shared-utils/log/log.h"

#include <atomic>
#include <utility>

namespace trevalon::log {

void Interface::Logf(Level level, std::string_view format, std::span<const Value> args) const {
  Log(level, Sprintf(format, args));
}

void Interface::LogFields(Level level, std::string_view message, Fields fields) const {
  // The derived logger is a temporary that lives until Log returns.
  WithFields(std::move(fields))->Log(level, message);
}

namespace {

class NoopLogger final : public Interface {
 public:
  void Log(Level, std::string_view) const override {}
  // Overridden so that a dropped entry costs no formatting.
  void Logf(Level, std::string_view, std::span<const Value>) const override {}
  Logger WithError(const trevalon::Error&) const override { return Noop(); }
  Logger WithField(std::string_view, Value) const override { return Noop(); }
  Logger WithFields(Fields) const override { return Noop(); }
  void LogFields(Level, std::string_view, Fields) const override {}
};

std::atomic<Logger>& Default() {
  static std::atomic<Logger> logger{Noop()};
  return logger;
}

}  // namespace

Logger Noop() {
  static const Logger kNoop = std::make_shared<const NoopLogger>();
  return kNoop;
}

void Set(Logger logger) {
  // Callers use Get() without a null check, so null becomes the no-op logger here.
  if (!logger) logger = Noop();
  Default().store(std::move(logger));
}

Logger Get() { return Default().load(); }

}  // namespace trevalon::log
