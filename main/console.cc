#include "main/console.h"

#include <algorithm>
#include <iostream>

#include "shared-utils/handlers/cli/handler.h"

namespace trevalon::main {

std::string Redact(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string_view> ordered;
  for (const std::string& s : secrets) {
    if (!s.empty()) ordered.push_back(s);
  }
  std::sort(ordered.begin(), ordered.end(), [](std::string_view a, std::string_view b) {
    return a.size() > b.size();
  });
  std::string out(text);
  for (std::string_view secret : ordered) {
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + kRedacted.size())) {
      out.replace(at, secret.size(), kRedacted);
    }
  }
  return out;
}

void SecretFilter::Hide(std::vector<std::string> secrets) {
  secrets_.store(std::make_shared<const std::vector<std::string>>(std::move(secrets)));
}

void SecretFilter::HandleLog(const log::Entry& entry) {
  const auto secrets = secrets_.load();
  if (!secrets || secrets->empty()) {
    next_->HandleLog(entry);
    return;
  }
  log::Entry out;
  out.level = entry.level;
  out.time = entry.time;
  out.message = Redact(entry.message, *secrets);
  for (const log::Field& f : entry.fields) {
    if (f.value.IsBytes() || f.value.IsNil()) {
      out.fields.Set(f.name, f.value);
      continue;
    }
    const std::string text = f.value.Text();
    std::string redacted = Redact(text, *secrets);
    if (redacted == text) {
      out.fields.Set(f.name, f.value);
    } else {
      out.fields.Set(f.name, log::Value(std::move(redacted)));
    }
  }
  next_->HandleLog(out);
}

Console NewConsole() {
  auto filter = std::make_shared<SecretFilter>(handlers::cli::Handler::New(std::cout));
  auto logger = log::consolelog::Wrap(
      std::make_shared<log::LeveledLogger>(filter, log::consolelog::kInfoLevel));
  return Console{.filter = std::move(filter), .logger = std::move(logger)};
}

}  // namespace trevalon::main
