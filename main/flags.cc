/*
 * Parses command-line arguments into variables owned by the caller. The methods ending in Var
 * register a flag through Add and write its default at once; Parse then walks the arguments, sends
 * those with two dashes to ParseLong and those with one to ParseShort, and collects the rest as
 * positional. ParseLong finds the flag and its value, and Set converts the value according to the
 * pointer type held in the flag. List values go through ReadCSVRecord. Flags must be registered
 * before Parse, which rejects unknown names.
 */
#include "main/flags.h"

#include <cstdio>
#include <utility>
#include <variant>

#include "core/format/format.h"

namespace trevalon::main {

const Error& ErrHelp() {
  static const Error kErr = Error::New("pflag: help requested");
  return kErr;
}

// Does not own the variable, which must outlive the set. Which pointer the variant holds decides
// how a value is parsed and how the usage text names its type.
struct FlagSet::Flag {
  std::string name;
  std::string usage;
  // The variable the flag writes into.
  std::variant<std::string*, bool*, std::vector<std::string>*> value;
  // The default as the usage text shows it; empty for a zero default.
  std::string shown_default;
  // Set by the first value accepted, even one equal to the default; until then a list still holds
  // its default, which the first value replaces.
  bool changed = false;
};

namespace {

// The text of one character as a quoted character literal: 'x', '\n', '\x01', '\u0085'.
std::string QuoteChar(unsigned char c) {
  std::string out = "'";
  switch (c) {
    case '\'':
      out += "\\'";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\a':
      out += "\\a";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\v':
      out += "\\v";
      break;
    default: {
      char buf[16];
      if (c < 0x80) {
        if (core::format::IsPrint(c)) {
          out += static_cast<char>(c);
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
      } else if (core::format::IsPrint(c)) {
        // The byte taken as the code point of the same number, written in UTF-8.
        out += static_cast<char>(0xC0 | (c >> 6));
        // For 0xE9 the two bytes are 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29), the letter é.
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out += '\'';
  return out;
}

// Accepts the listed spellings alone: "yes", "tRUE" and the empty value of "--all=" are errors.
Result<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return Error::New("strconv.ParseBool: parsing " + core::format::Quote(text) + ": invalid syntax");
}

Error CSVError(int start_line, int line, std::size_t column, std::string_view what) {
  std::string text;
  if (start_line != line) text = "record on line " + std::to_string(start_line) + "; ";
  text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
          ": " + std::string(what);
  return Error::New(std::move(text));
}

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

// Reads CSV text line by line: each line keeps its newline ("\r\n" becomes "\n"), and a last line
// without one loses a trailing "\r".
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next line, or nothing at the end of the text.
  bool Next(std::string& line) {
    // Counted at the end of the text too, so after a failed call number() is one past the last
    // line.
    ++number_;
    if (rest_.empty()) {
      line.clear();
      return false;
    }
    const std::size_t nl = rest_.find('\n');
    if (nl == std::string_view::npos) {
      line.assign(rest_);
      rest_ = {};
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } else {
      line.assign(rest_.substr(0, nl + 1));
      rest_.remove_prefix(nl + 1);
    }
    const std::size_t n = line.size();
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
      line[n - 2] = '\n';
      line.pop_back();
    }
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

std::size_t LengthNL(std::string_view line) { return !line.empty() && line.back() == '\n' ? 1 : 0; }

}  // namespace

// Reads the first record alone: the text a,"b,c" gives the fields a and b,c, and lines after the
// record are ignored. Empty text gives no fields; text of blank lines only gives ErrEOF.
Result<std::vector<std::string>> ReadCSVRecord(std::string_view text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;

  LineReader reader(text);
  std::string buffer;
  bool have = false;
  while ((have = reader.Next(buffer))) {
    if (buffer.size() != LengthNL(buffer)) break;  // blank lines before the record are skipped
  }
  if (!have) return ErrEOF();

  const int record_line = reader.number();
  int line_number = reader.number();
  // A view of buffer, consumed from the front while col, the 1-based byte column of its first
  // character, moves along; it has to be set again whenever buffer changes.
  std::string_view line = buffer;
  std::size_t col = 1;
  std::string field;
  std::string next_line;
  while (true) {
    // An empty line here follows a comma at the end of the text, so "a," gives a and an empty
    // field.
    if (line.empty() || line.front() != '"') {
      const std::size_t comma = line.find(',');
      std::string_view plain = comma != std::string_view::npos
                                   ? line.substr(0, comma)
                                   : line.substr(0, line.size() - LengthNL(line));
      if (const std::size_t q = plain.find('"'); q != std::string_view::npos) {
        return CSVError(record_line, reader.number(), col + q, kBareQuote);
      }
      fields.emplace_back(plain);
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
      col += comma + 1;
      continue;
    }
    // A quoted field, which may run over several lines.
    field.clear();
    line.remove_prefix(1);
    col += 1;
    bool next_field = false;
    while (true) {
      const std::size_t q = line.find('"');
      if (q != std::string_view::npos) {
        field.append(line.substr(0, q));
        line.remove_prefix(q + 1);
        col += q + 1;
        // A doubled quote stands for one quote inside the field: "a""b" gives a"b.
        if (!line.empty() && line.front() == '"') {
          field += '"';
          line.remove_prefix(1);
          col += 1;
        } else if (!line.empty() && line.front() == ',') {
          line.remove_prefix(1);
          col += 1;
          next_field = true;
          break;
        } else if (LengthNL(line) == line.size()) {
          break;
        } else {
          // col is already past the quote, hence the 1 taken off: for "a"b it is 4 and the error
          // names column 3.
          return CSVError(record_line, reader.number(), col - 1, kQuote);
        }
      } else if (!line.empty()) {
        field.append(line);
        col += line.size();
        reader.Next(next_line);
        buffer.swap(next_line);
        line = buffer;
        if (!line.empty()) {
          ++line_number;
          col = 1;
        }
      } else {
        return CSVError(record_line, line_number, col, kQuote);
      }
    }
    fields.push_back(field);
    if (!next_field) break;
  }
  return fields;
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {
  output_ = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
}

// Defaulted here because destroying the flags needs the complete Flag.
FlagSet::~FlagSet() = default;

// Returns the flag with no variable yet (a null string pointer), so the caller must set value at
// once. The reference stays valid as more flags are added, since each flag has its own allocation.
FlagSet::Flag& FlagSet::Add(std::string name, std::string usage) {
  auto flag = std::make_unique<Flag>();
  flag->name = name;
  flag->usage = std::move(usage);
  auto [it, added] = flags_.emplace(std::move(name), std::move(flag));
  if (!added) Panic(name_ + " flag redefined: " + it->first);
  return *it->second;
}

void FlagSet::StringVar(std::string* p,
                        std::string name,
                        std::string default_value,
                        std::string usage) {
  Flag& flag = Add(std::move(name), std::move(usage));
  flag.value = p;
  if (!default_value.empty()) flag.shown_default = core::format::Quote(default_value);
  *p = std::move(default_value);
}

void FlagSet::BoolVar(bool* p, std::string name, bool default_value, std::string usage) {
  Flag& flag = Add(std::move(name), std::move(usage));
  flag.value = p;
  if (default_value) flag.shown_default = "true";
  *p = default_value;
}

void FlagSet::StringSliceVar(std::vector<std::string>* p,
                             std::string name,
                             std::vector<std::string> default_value,
                             std::string usage) {
  Flag& flag = Add(std::move(name), std::move(usage));
  flag.value = p;
  if (!default_value.empty()) {
    std::string shown = "[";
    for (std::size_t i = 0; i < default_value.size(); ++i) {
      if (i > 0) shown += ',';
      shown += default_value[i];
    }
    flag.shown_default = shown + "]";
  }
  *p = std::move(default_value);
}

void FlagSet::SetOutput(std::function<void(std::string_view)> output) {
  output_ = std::move(output);
}

// An unknown name counts as unchanged.
bool FlagSet::Changed(std::string_view name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second->changed;
}

// Stops at the first error, leaving the values of the flags before it written. Flags and
// positional arguments may be mixed; a lone "-" is positional.
Error FlagSet::Parse(std::span<const std::string> args) {
  std::span<const std::string> rest = args;
  while (!rest.empty()) {
    const std::string& arg = rest.front();
    rest = rest.subspan(1);
    if (arg.size() < 2 || arg[0] != '-') {
      args_.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the flags
        args_.insert(args_.end(), rest.begin(), rest.end());
        return Error();
      }
      TREVALON_RETURN_IF_ERROR(ParseLong(arg, rest));
    } else {
      TREVALON_RETURN_IF_ERROR(ParseShort(arg));
    }
  }
  return Error();
}

Error FlagSet::ParseLong(std::string_view arg, std::span<const std::string>& rest) {
  std::string_view name = arg.substr(2);
  if (name.empty() || name.front() == '-' || name.front() == '=') {
    return Error::New("bad flag syntax: " + std::string(arg));
  }
  std::string_view value;
  // Splits at the first '=' alone: "--ca=a=b" has the value a=b.
  const std::size_t eq = name.find('=');
  const bool has_value = eq != std::string_view::npos;
  if (has_value) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Reached only when no flag is registered as help, so a registered one would win.
    if (name == "help") {
      WriteUsage();
      return ErrHelp();
    }
    return Error::New("unknown flag: --" + std::string(name));
  }
  Flag& flag = *it->second;
  if (!has_value) {
    // A boolean takes no following argument: in "--all false" the word false becomes positional.
    if (std::holds_alternative<bool*>(flag.value)) {
      value = "true";
    } else if (!rest.empty()) {
      value = rest.front();
      rest = rest.subspan(1);
    } else {
      return Error::New("flag needs an argument: " + std::string(arg));
    }
  }
  return Set(flag, value);
}

Error FlagSet::ParseShort(std::string_view arg) {
  // No flag has a short form: the first letter decides.
  const auto c = static_cast<unsigned char>(arg[1]);
  // The letter h with anything behind it, as in "-host", is a help request too.
  if (c == 'h') {
    WriteUsage();
    return ErrHelp();
  }
  return Error::New("unknown shorthand flag: " + QuoteChar(c) + " in " + std::string(arg));
}

// Parses before it writes, so a value that fails leaves the variable and changed as they were.
Error FlagSet::Set(Flag& flag, std::string_view value) {
  Error err;
  if (auto* s = std::get_if<std::string*>(&flag.value)) {
    (*s)->assign(value);
  } else if (auto* b = std::get_if<bool*>(&flag.value)) {
    auto parsed = ParseBool(value);
    if (parsed.ok()) {
      **b = *parsed;
    } else {
      err = parsed.error();
    }
  } else {
    auto* list = std::get<std::vector<std::string>*>(flag.value);
    auto items = ReadCSVRecord(value);
    if (items.ok()) {
      // For a list with the default x, the values "a,b" and then "c" give a, b, c.
      if (!flag.changed) list->clear();
      list->insert(list->end(), items->begin(), items->end());
    } else {
      err = items.error();
    }
  }
  if (err) {
    return Error::New("invalid argument " + core::format::Quote(value) + " for " +
                      core::format::Quote("--" + flag.name) + " flag: " + err.Text());
  }
  flag.changed = true;
  return Error();
}

std::string FlagSet::FlagUsages() const {
  std::vector<std::string> heads;
  std::size_t widest = 0;
  for (const auto& [name, flag] : flags_) {
    std::string head = "      --" + name;
    if (std::holds_alternative<std::string*>(flag->value)) head += " string";
    if (std::holds_alternative<std::vector<std::string>*>(flag->value)) head += " strings";
    widest = std::max(widest, head.size());
    heads.push_back(std::move(head));
  }
  std::string out;
  std::size_t i = 0;
  for (const auto& [name, flag] : flags_) {
    const std::string& head = heads[i++];
    out += head;
    // Usage texts start three columns after the longest head: with a longest head of 38
    // characters, the 11 of "--all" and its indent are followed by 30 spaces.
    out.append(widest + 3 - head.size(), ' ');
    out += flag->usage;
    if (!flag->shown_default.empty()) out += " (default " + flag->shown_default + ")";
    out += '\n';
  }
  return out;
}

std::string FlagSet::Usage() const { return "Usage of " + name_ + ":\n" + FlagUsages(); }

void FlagSet::WriteUsage() const {
  // An empty function given to SetOutput silences the usage text.
  if (output_) output_(Usage());
}

}  // namespace trevalon::main
