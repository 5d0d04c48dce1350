#include "main/console.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include "shared-utils/handlers/cli/handler.h"

namespace trevalon::main {

namespace {

bool Holds(std::string_view text, const std::vector<std::string>& secrets) {
  return std::any_of(secrets.begin(), secrets.end(), [text](const std::string& s) {
    return text.find(s) != std::string_view::npos;
  });
}

// Every byte that the default text of a number ("-1.5e+06", "+Inf", "NaN"), a boolean, a duration
// ("1h2m3.5s", "1.5µs") or an error that is none ("<nil>") can hold.
bool InNumberText(char c) {
  constexpr std::string_view kBytes = "0123456789.+-eEINaftrulshmn<>i\xC2\xB5";
  return kBytes.find(c) != std::string_view::npos;
}

// The text that a value prints as, to be searched: the value's own text where it holds one, else
// its default text made in `scratch`. None for the values that are not searched: byte strings,
// which print as hex, a missing value, and, unless `numbers`, values whose default text is a
// number's, a boolean's or a duration's (or an empty error's).
std::optional<std::string_view> PrintedText(const log::Value& value,
                                            bool numbers,
                                            std::string& scratch) {
  if (value.IsBytes() || value.IsNil()) return std::nullopt;
  if (const auto* text = value.Get<std::string>()) return *text;
  if (const auto* stringer = value.Get<log::Value::Stringer>()) return stringer->text;
  if (const auto* err = value.Get<Error>(); err && *err) return err->Text();
  if (!numbers) return std::nullopt;
  scratch.clear();
  value.AppendText(scratch);
  return scratch;
}

// The entrance of the program's own lines into the filter.
class OwnLines final : public log::Handler {
 public:
  explicit OwnLines(std::shared_ptr<SecretFilter> filter) : filter_(std::move(filter)) {}
  void HandleLog(const log::Entry& entry) override { filter_->HandleOwnLine(entry); }
  void Flush() override { filter_->Flush(); }

 private:
  std::shared_ptr<SecretFilter> filter_;
};

std::atomic<std::shared_ptr<SecretFilter>>& LastConsole() {
  static std::atomic<std::shared_ptr<SecretFilter>> last;
  return last;
}

}  // namespace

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
  std::erase(secrets, std::string());
  std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  Secrets held;
  held.in_numbers = std::any_of(secrets.begin(), secrets.end(), [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), InNumberText);
  });
  held.texts = std::move(secrets);
  secrets_.store(std::make_shared<const Secrets>(std::move(held)));
}

void SecretFilter::HandleLog(const log::Entry& entry) { Pass(entry, true); }

void SecretFilter::HandleOwnLine(const log::Entry& entry) { Pass(entry, false); }

void SecretFilter::Pass(const log::Entry& entry, bool search_message) {
  const auto held = secrets_.load();
  if (!held || held->texts.empty()) {
    next_->HandleLog(entry);
    return;
  }
  const std::vector<std::string>& secrets = held->texts;
  const bool in_message = search_message && Holds(entry.message, secrets);
  std::string scratch;
  auto holds_secret = [&](const log::Field& f) {
    const auto text = PrintedText(f.value, held->in_numbers, scratch);
    return text && Holds(*text, secrets);
  };
  const auto first = std::find_if(entry.fields.begin(), entry.fields.end(), holds_secret);
  if (!in_message && first == entry.fields.end()) {
    next_->HandleLog(entry);
    return;
  }
  log::Entry out;
  out.level = entry.level;
  out.time = entry.time;
  out.message = in_message ? Redact(entry.message, secrets) : entry.message;
  for (auto f = entry.fields.begin(); f != entry.fields.end(); ++f) {
    if (f >= first && holds_secret(*f)) {
      out.fields.Set(
          f->name, log::Value(Redact(*PrintedText(f->value, held->in_numbers, scratch), secrets)));
    } else {
      out.fields.Set(f->name, f->value);
    }
  }
  next_->HandleLog(out);
}

Console NewConsole() {
  const auto flushing = ::isatty(STDOUT_FILENO) == 1 ? handlers::cli::Flushing::kEachLine
                                                     : handlers::cli::Flushing::kBlocks;
  auto filter = std::make_shared<SecretFilter>(handlers::cli::Handler::New(std::cout, flushing));
  LastConsole().store(filter);
  auto logger = log::consolelog::Wrap(std::make_shared<log::LeveledLogger>(
      std::make_shared<OwnLines>(filter), log::consolelog::kInfoLevel));
  auto library = log::consolelog::Wrap(
      std::make_shared<log::LeveledLogger>(filter, log::consolelog::kDebugLevel));
  return Console{
      .filter = std::move(filter), .logger = std::move(logger), .library = std::move(library)};
}

void FlushConsole() {
  if (const auto filter = LastConsole().load()) filter->Flush();
}

void FlushConsoleOnSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::thread([ending] {
    int sig = 0;
    if (sigwait(&ending, &sig) != 0) return;
    FlushConsole();
    std::cout.flush();
    // Ends the process by the signal itself, so that its parent sees what it always saw.
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(sig);
  }).detach();
}

}  // namespace trevalon::main
