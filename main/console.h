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

// Hands every entry on with the secrets replaced in its message and in the text of each field
// value (byte strings, which print as hex, are passed as they are). Called from any thread.
class SecretFilter final : public log::Handler {
 public:
  explicit SecretFilter(std::shared_ptr<log::Handler> next) : next_(std::move(next)) {}

  // The secrets of the run; replaces those given before.
  void Hide(std::vector<std::string> secrets);
  void HandleLog(const log::Entry& entry) override;

 private:
  std::shared_ptr<log::Handler> next_;
  std::atomic<std::shared_ptr<const std::vector<std::string>>> secrets_;
};

// The console logger (threshold info, the console handler on standard output with colour decided
// from the environment) behind its filter, which hides nothing until told the secrets.
struct Console {
  std::shared_ptr<SecretFilter> filter;
  std::shared_ptr<log::consolelog::InterfaceWrapper> logger;
};
Console NewConsole();

}  // namespace trevalon::main
