/*
 * Collects log entries in memory and answers questions about them for tests. Entries pass from the
 * logger through the console adapter and the level filter to a handler shared with the recorder.
 * Queries work on a copy taken under the handler's lock, so logging may go on meanwhile.
 */
#include "testing/logrecorder/log_recorder.h"

#include <algorithm>

#include "shared-utils/log/consolelog/consolelog.h"

namespace trevalon::testkit::logrecorder {

class LogRecorder::Handler final : public log::Handler {
 public:
  void HandleLog(const log::Entry& entry) override {
    std::lock_guard lock(mu_);
    entries_.push_back(entry);
  }
  std::vector<log::Entry> Entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<log::Entry> entries_;
};

// The handler is declared before the logger and so exists when the logger is built around it.
LogRecorder::LogRecorder()
    : handler_(std::make_shared<Handler>()),
      logger_(log::consolelog::Wrap(
          std::make_shared<log::LeveledLogger>(handler_, log::Level::kDebug))) {}

std::vector<log::Entry> LogRecorder::Entries() const { return handler_->Entries(); }

std::vector<log::Entry> LogRecorder::WithMessage(std::string_view message) const {
  std::vector<log::Entry> out;
  for (auto& e : handler_->Entries()) {
    if (e.message == message) out.push_back(e);
  }
  return out;
}

std::vector<std::string> LogRecorder::Messages() const {
  std::vector<std::string> out;
  for (auto& e : handler_->Entries()) out.push_back(e.message);
  return out;
}

std::optional<std::string> LogRecorder::Field(const log::Entry& e, std::string_view name) {
  const log::Value* v = e.fields.Find(name);
  // Keeps a missing field apart from one whose text is empty.
  if (!v) return std::nullopt;
  return v->Text();
}

std::vector<std::string> LogRecorder::FieldNames(const log::Entry& e) {
  std::vector<std::string> names;
  for (const auto& f : e.fields) names.push_back(f.name);
  // Sorted so that comparisons do not depend on the order in which fields were added.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace trevalon::testkit::logrecorder
