// The command's console: the console logger on standard output behind a filter that keeps the
// run's secrets (the access keys) out of every line, the lines of the gRPC library's own traces
// included.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/leveled.h"

namespace trevalon::main {

// What stands in a line where a secret was.
inline constexpr std::string_view kRedacted = "<redacted>";

// `text` with every occurrence of each non-empty secret replaced by kRedacted; a longer secret is
// replaced before a shorter one, so that no part of it is left when one secret holds the other.
std::string Redact(std::string_view text, const std::vector<std::string>& secrets);

// Hands every entry on with the secrets replaced in the text of each field value (byte strings,
// which print as hex, are passed as they are) and, for lines that others wrote, in the message.
// An entry that holds no secret is handed on as it is. Called from any thread.
class SecretFilter final : public log::Handler {
 public:
  explicit SecretFilter(std::shared_ptr<log::Handler> next) : next_(std::move(next)) {}

  // The secrets of the run; replaces those given before.
  void Hide(std::vector<std::string> secrets);
  // A line that others wrote, the gRPC library's traces among them: its message is searched too.
  void HandleLog(const log::Entry& entry) override;
  // A line of the program's own, whose message is one of its fixed texts and holds no secret: the
  // message is handed on as it is, however short or common a secret is.
  void HandleOwnLine(const log::Entry& entry);
  void Flush() override { next_->Flush(); }

 private:
  void Pass(const log::Entry& entry, bool search_message);

  struct Secrets {
    // Non-empty, the longer first.
    std::vector<std::string> texts;
    // Whether a secret is made only of bytes that the text of a number, a boolean, a duration or
    // a missing value can hold; when none is, such values need not be printed to be searched.
    bool in_numbers = false;
  };

  std::shared_ptr<log::Handler> next_;
  std::atomic<std::shared_ptr<const Secrets>> secrets_;
};

// The console logger (threshold info, the console handler on standard output with colour decided
// from the environment) behind its filter, which hides nothing until told the secrets. On a
// terminal every line is written at once; other output gets its lines in blocks, none held longer
// than handlers::cli::kHoldAtMost.
struct Console {
  std::shared_ptr<SecretFilter> filter;
  // The program's own lines.
  std::shared_ptr<log::consolelog::InterfaceWrapper> logger;
  // The gRPC library's lines, at debug level.
  std::shared_ptr<log::consolelog::InterfaceWrapper> library;
};
Console NewConsole();

// Writes out every line that the console made last still holds.
void FlushConsole();

// Makes SIGINT and SIGTERM end the process as they always do, but only once FlushConsole has run:
// the two signals are blocked in the calling thread, and so in every thread started from it, and
// taken by a watcher of their own. Called from main before any other thread starts.
void FlushConsoleOnSignals();

}  // namespace trevalon::main
