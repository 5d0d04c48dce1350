// The logger that the gRPC library writes its own lines to: every line comes out through the
// logging interface at debug level.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "shared-utils/log/log.h"

namespace trevalon::log::transportlog {

// Joins the values in their default text forms, with a blank between two neighbours when neither
// is a text: (1, 2) gives "1 2", ("a", "b") gives "ab", ("a", 1) gives "a1".
std::string Sprint(std::span<const Value> values);

// The gRPC library's logger interface in front of a logger. Print, Println and Printf log at debug
// level; Fatal, Fatalf and Fatalln log at fatal level, which ends the process when the logger is a
// console logger.
class TransportWrapper {
 public:
  explicit TransportWrapper(Logger logger) : logger_(std::move(logger)) {}

  template <class... Args>
  void Print(const Args&... args) const {
    logger_->Debug(Join(args...));
  }
  // Joins exactly as Print does: no line end, no blanks between texts.
  template <class... Args>
  void Println(const Args&... args) const {
    logger_->Debug(Join(args...));
  }
  template <class... Args>
  void Printf(std::string_view format, const Args&... args) const {
    logger_->Debugf(format, args...);
  }
  template <class... Args>
  void Fatal(const Args&... args) const {
    logger_->Fatal(Join(args...));
  }
  template <class... Args>
  void Fatalln(const Args&... args) const {
    logger_->Fatal(Join(args...));
  }
  template <class... Args>
  void Fatalf(std::string_view format, const Args&... args) const {
    logger_->Fatalf(format, args...);
  }

  const Logger& logger() const { return logger_; }

 private:
  template <class... Args>
  static std::string Join(const Args&... args) {
    const std::array<Value, sizeof...(Args)> values{Value(args)...};
    return Sprint(values);
  }

  Logger logger_;
};

TransportWrapper Wrap(Logger logger);

// Makes the wrapper the gRPC library's logger: every line that the library logs, of every severity
// (debug included), is passed to Print and so comes out at debug level. A null logger gives the
// library back its own logging to standard error, at its default severity.
void SetGrpcLogger(Logger logger);

}  // namespace trevalon::log::transportlog
