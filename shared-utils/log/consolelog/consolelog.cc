/*
 * Carries calls on the logging interface to a LeveledLogger, along with the fields gathered so
 * far. InterfaceWrapper starts without fields; its With methods return an EntryWrapper, which
 * holds its own Fields but shares the same leveled logger. A threshold set by MustParseLevel thus
 * also applies to loggers derived earlier.
 */
#include "shared-utils/log/consolelog/consolelog.h"

#include <iostream>
#include <utility>

#include "shared-utils/handlers/cli/handler.h"

namespace trevalon::log::consolelog {

namespace {

// A leveled logger together with the fields given so far, merged in the order given.
class EntryWrapper final : public Interface {
 public:
  EntryWrapper(std::shared_ptr<LeveledLogger> logger, Fields fields)
      : logger_(std::move(logger)), fields_(std::move(fields)) {}

  void Log(Level level, std::string_view message) const override {
    logger_->Log(level, message, fields_);
  }
  void Logf(Level level, std::string_view format, std::span<const Value> args) const override {
    // Checked before formatting, so an entry below the threshold costs no Sprintf.
    if (level < logger_->Threshold()) return;
    logger_->Log(level, Sprintf(format, args), fields_);
  }
  // Passes through WithFields, so the error's fields come after those present and replace any of
  // the same name.
  Logger WithError(const trevalon::Error& err) const override {
    return WithFields(ErrorFields(err));
  }
  Logger WithField(std::string_view name, Value value) const override {
    // Works on a copy: this logger, and others derived from it, keep their fields.
    Fields fields = fields_;
    fields.Set(name, std::move(value));
    return std::make_shared<EntryWrapper>(logger_, std::move(fields));
  }
  Logger WithFields(Fields more) const override {
    return std::make_shared<EntryWrapper>(logger_, Merged(std::move(more)));
  }
  void LogFields(Level level, std::string_view message, Fields more) const override {
    // Spares the copy and merge for an entry that would be dropped.
    if (level < logger_->Threshold()) return;
    logger_->Log(level, message, Merged(std::move(more)));
  }

 private:
  // This logger's fields, then `more`.
  Fields Merged(Fields more) const {
    // With nothing to merge into, the argument is handed on without copying this logger's empty
    // set.
    if (fields_.empty()) return more;
    Fields fields = fields_;
    // Later fields win: DeviceID=dev1 merged with DeviceID=dev2 and Devices=2 gives DeviceID=dev2
    // and Devices=2.
    fields.Merge(more);
    return fields;
  }

  std::shared_ptr<LeveledLogger> logger_;
  Fields fields_;
};

const Fields& NoFields() {
  // Built once, on first use, and shared by calls from all threads, since it is const.
  static const Fields kNone;
  return kNone;
}

}  // namespace

void InterfaceWrapper::Log(Level level, std::string_view message) const {
  logger_->Log(level, message, NoFields());
}

void InterfaceWrapper::Logf(Level level,
                            std::string_view format,
                            std::span<const Value> args) const {
  if (level < logger_->Threshold()) return;
  logger_->Log(level, Sprintf(format, args), NoFields());
}

Logger InterfaceWrapper::WithError(const trevalon::Error& err) const {
  return std::make_shared<EntryWrapper>(logger_, ErrorFields(err));
}

Logger InterfaceWrapper::WithField(std::string_view name, Value value) const {
  Fields fields;
  fields.Set(name, std::move(value));
  return std::make_shared<EntryWrapper>(logger_, std::move(fields));
}

Logger InterfaceWrapper::WithFields(Fields fields) const {
  return std::make_shared<EntryWrapper>(logger_, std::move(fields));
}

void InterfaceWrapper::LogFields(Level level, std::string_view message, Fields fields) const {
  logger_->Log(level, message, std::move(fields));
}

void InterfaceWrapper::MustParseLevel(std::string_view name) const {
  auto level = ParseLevel(name);
  if (!level.ok()) {
    WithError(level.error())->WithField("level", name)->Fatal("Could not parse log level");
    // Keeps the failed result from being dereferenced below should Fatal come back.
    return;
  }
  // Possible in a const method because only the pointer is const here, not the logger it shares.
  logger_->SetThreshold(*level);
}

std::shared_ptr<InterfaceWrapper> Wrap(std::shared_ptr<LeveledLogger> logger) {
  return std::make_shared<InterfaceWrapper>(std::move(logger));
}

// Each call builds a separate leveled logger, so the thresholds of two results are independent.
// The handler only refers to std::cout.
std::shared_ptr<InterfaceWrapper> Stdout() {
  auto handler = handlers::cli::Handler::New(std::cout);
  return Wrap(std::make_shared<LeveledLogger>(std::move(handler), kInfoLevel));
}

}  // namespace trevalon::log::consolelog
