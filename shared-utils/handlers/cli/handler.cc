#include "shared-utils/handlers/cli/handler.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/format/format.h"

namespace trevalon::handlers::cli {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kMessageColumns = "                                        ";  // forty

// Whether a code point is written escaped: the C0 and C1 controls, DEL, and the bidirectional
// overrides and isolates, which would reorder the rest of the line on a terminal.
bool IsEscapedRune(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069);
}

// Appends text with those code points written as escapes ("\n", "\x1b", "\u0085", "\u202e") and
// each byte that is not part of valid UTF-8 as "\xNN".
void AppendEscaped(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  auto append_hex = [&](std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      out.push_back(kHex[(value >> shift) & 0xF]);
  };
  while (!text.empty()) {
    // Printable ASCII, nearly all of a line, goes in by runs.
    const std::size_t run = core::format::PrintableASCIIPrefix(text);
    out.append(text.data(), run);
    text.remove_prefix(run);
    if (text.empty()) return;
    const auto b = static_cast<unsigned char>(text.front());
    const core::format::DecodedRune d = core::format::DecodeRune(text);
    if (d.rune == core::format::kRuneError && d.width == 1) {
      out.append("\\x");
      append_hex(b, 2);
    } else if (!IsEscapedRune(d.rune)) {
      out.append(text.substr(0, d.width));
    } else if (d.rune == '\n') {
      out.append("\\n");
    } else if (d.rune == '\r') {
      out.append("\\r");
    } else if (d.rune == '\t') {
      out.append("\\t");
    } else if (d.rune < 0x80) {
      out.append("\\x");
      append_hex(d.rune, 2);
    } else {
      out.append("\\u");
      append_hex(d.rune, 4);
    }
    text.remove_prefix(d.width);
  }
}

// The code points of text that AppendEscaped wrote, which is valid UTF-8: every byte but the
// continuation bytes starts one.
std::size_t RuneCount(std::string_view escaped) {
  const std::size_t ascii = core::format::PrintableASCIIPrefix(escaped);
  escaped.remove_prefix(ascii);
  return ascii + static_cast<std::size_t>(std::count_if(escaped.begin(), escaped.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
         }));
}

void AppendValue(std::string& out, const log::Value& value) {
  if (const auto* bytes = value.Get<log::Value::Bytes>(); bytes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::uint8_t b : *bytes) {
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
    return;
  }
  if (const auto* text = value.Get<std::string>(); text) {
    AppendEscaped(out, *text);
    return;
  }
  // Numbers, booleans and durations print as text that needs no escapes.
  if (value.Get<std::int64_t>() || value.Get<std::uint64_t>() || value.Get<double>() ||
      value.Get<float>() || value.Get<bool>() || value.Get<log::Value::Duration>()) {
    value.AppendText(out);
    return;
  }
  std::string text;
  value.AppendText(text);
  AppendEscaped(out, text);
}

}  // namespace

bool ColorFromEnvironment(const char* colorterm, const char* term) {
  if (colorterm != nullptr && *colorterm != '\0') return true;
  if (term == nullptr) return false;
  std::string_view t(term);
  return t.find("color") != std::string_view::npos || t.find("xterm") != std::string_view::npos;
}

std::shared_ptr<Handler> Handler::New(std::ostream& writer, Flushing flushing) {
  bool use_color = ColorFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM"));
  return std::make_shared<Handler>(writer, use_color, flushing);
}

std::string FormatLine(const log::Entry& entry, bool use_color) {
  std::string line;
  AppendLine(line, entry, use_color);
  return line;
}

void AppendLine(std::string& line, const log::Entry& entry, bool use_color) {
  auto level = static_cast<std::size_t>(entry.level);
  if (level >= kStrings.size()) level = kStrings.size() - 1;
  std::string_view word = kStrings[level];
  int color = kColors[level];

  // Sorted by name without a list of their own: entries carry a handful of fields.
  const log::Field* fields[16];
  std::vector<const log::Field*> many;
  std::span<const log::Field*> sorted;
  if (entry.fields.size() <= std::size(fields)) {
    sorted = std::span(fields, entry.fields.size());
  } else {
    many.resize(entry.fields.size());
    sorted = many;
  }
  std::size_t n = 0;
  for (const log::Field& f : entry.fields) sorted[n++] = &f;
  // Names nearly always differ in their first byte, which is compared without a call.
  std::sort(sorted.begin(), sorted.end(), [](const log::Field* a, const log::Field* b) {
    const std::string& x = a->name;
    const std::string& y = b->name;
    if (!x.empty() && !y.empty() && x.front() != y.front()) {
      return static_cast<unsigned char>(x.front()) < static_cast<unsigned char>(y.front());
    }
    return x < y;
  });

  // The level's colour escape, "\x1b[34m".
  char color_escape[16] = "\x1b[";
  char* color_end =
      std::to_chars(color_escape + 2, color_escape + sizeof color_escape - 1, color).ptr;
  *color_end++ = 'm';
  const std::string_view color_start(color_escape,
                                     static_cast<std::size_t>(color_end - color_escape));

  line.reserve(line.size() + 64 + entry.message.size() + 24 * sorted.size());
  if (use_color) line.append(color_start);
  line.append(6 - std::min<std::size_t>(word.size(), 6), ' ').append(word);
  if (use_color) line.append(kReset);
  line.push_back(' ');
  std::size_t start = line.size();
  AppendEscaped(line, entry.message);
  std::size_t runes = RuneCount(std::string_view(line).substr(start));
  if (runes < kMessageColumns.size()) line.append(kMessageColumns.substr(runes));

  for (const log::Field* f : sorted) {
    line.push_back(' ');
    if (use_color) {
      line.append(color_start).append(f->name).append(kReset);
    } else {
      line.append(f->name);
    }
    line.push_back('=');
    AppendValue(line, f->value);
  }
}

Handler::Handler(std::ostream& writer, bool use_color, Flushing flushing)
    : writer_(writer), use_color_(use_color), flushing_(flushing) {
  if (flushing_ == Flushing::kBlocks) {
    // A block and its last line, which usually fits the rest.
    held_.reserve(kBlockSize + 1024);
    watcher_ = std::thread([this] { WriteLate(); });
  }
}

Handler::~Handler() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    WriteHeld();
  }
  wake_.notify_one();
  if (watcher_.joinable()) watcher_.join();
}

void Handler::HandleLog(const log::Entry& entry) {
  if (flushing_ == Flushing::kEachLine) {
    std::string line = FormatLine(entry, use_color_);
    line.push_back('\n');
    std::lock_guard lock(mu_);
    writer_.write(line.data(), static_cast<std::streamsize>(line.size()));
    writer_.flush();
    return;
  }
  bool first = false;
  {
    std::lock_guard lock(mu_);
    first = held_.empty();
    AppendLine(held_, entry, use_color_);
    held_.push_back('\n');
    if (held_.size() >= kBlockSize) {
      WriteHeld();
      return;
    }
    if (first) held_since_ = std::chrono::steady_clock::now();
  }
  if (first) wake_.notify_one();
}

void Handler::Flush() {
  std::lock_guard lock(mu_);
  WriteHeld();
}

void Handler::WriteHeld() {
  if (!held_.empty()) {
    writer_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    held_.clear();
  }
  writer_.flush();
}

void Handler::WriteLate() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (held_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // Lines that came after the first wait no longer than it: they go out in its block.
    const auto due = held_since_ + kHoldAtMost;
    if (wake_.wait_until(lock, due, [&] { return stopping_ || held_.empty(); })) continue;
    WriteHeld();
  }
}

}  // namespace trevalon::handlers::cli
