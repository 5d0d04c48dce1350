#include "account-lib/util/json_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace trevalon::util {

void WriteValue(Writer& w, const std::string& v) { w.String(v); }
void WriteValue(Writer& w, bool v) { w.Bool(v); }
void WriteValue(Writer& w, double v) { w.Float64(v); }
void WriteValue(Writer& w, std::int64_t v) { w.Int(v); }
void WriteValue(Writer& w, std::uint64_t v) { w.Uint(v); }

void WriteValue(Writer& w, const core::AccessKey& v) {
  w.BeginObject();
  w.Key("name");
  w.String(v.Name);
  w.Key("key");
  w.String(v.Key);
  w.Key("rights");
  if (v.Rights.empty()) {
    w.Null();
  } else {
    WriteValue(w, v.Rights);
  }
  w.EndObject();
}

void WriteValue(Writer& w, const std::map<std::string, std::string>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    w.String(value);
  }
  w.EndObject();
}

void WriteValue(Writer& w, const std::map<std::string, nlohmann::json>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    w.Any(value);
  }
  w.EndObject();
}

Error ReadValue(const Doc& v, std::string& out, const Target& t) {
  return core::json::ReadString(v, out, t);
}

Error ReadValue(const Doc& v, bool& out, const Target& t) {
  return core::json::ReadBool(v, out, t);
}

Error ReadValue(const Doc& v, double& out, const Target& t) {
  if (v.is_null()) return Error();
  if (!v.is_number())
    return core::json::CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(), t);
  const double value = v.get<double>();
  if (!std::isfinite(value)) return core::json::CannotUnmarshal("number " + v.dump(), t);
  out = value;
  return Error();
}

Error ReadValue(const Doc& v, std::int64_t& out, const Target& t) {
  return core::json::ReadInt(v,
                             std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max(),
                             out,
                             t);
}

Error ReadValue(const Doc& v, std::uint64_t& out, const Target& t) {
  return core::json::ReadUint(v, std::numeric_limits<std::uint64_t>::max(), out, t);
}

Error ReadValue(const Doc& v, core::AccessKey& out, const Target& /*t*/) {
  try {
    from_json(v, out);
  } catch (const core::JSONValueError& e) {
    return e.error();
  }
  return Error();
}

Error ReadValue(const Doc& v, std::map<std::string, std::string>& out, const Target& t) {
  return core::json::ReadStringMap(v, out, t);
}

Error ReadValue(const Doc& v, std::map<std::string, nlohmann::json>& out, const Target& t) {
  return core::json::ReadAnyMap(v, out, t);
}

Error RequiredMissing(std::string_view record, std::string_view member) {
  return Error::New(fmt::format("{}.{} is required", record, member));
}

Error InSlice(std::size_t index, const Error& err) {
  return Error::New(fmt::format("In slice at index {}: {}", index, err.Text()));
}

std::size_t SkipBlanks(std::string_view text, std::size_t from) {
  while (from < text.size() &&
         (text[from] == ' ' || text[from] == '\t' || text[from] == '\n' || text[from] == '\r')) {
    ++from;
  }
  return from;
}

namespace {

// ValueEnd, also telling how deep the value nests.
std::size_t Scan(std::string_view text, std::size_t from, int& max_depth) {
  std::size_t i = SkipBlanks(text, from);
  max_depth = 0;
  if (i >= text.size()) return std::string_view::npos;
  int depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        max_depth = std::max(max_depth, ++depth);
        break;
      case ']':
      case '}':
        if (depth == 0) return i;  // a closing bracket ends a bare scalar before it
        if (--depth == 0) return i + 1;
        break;
      case ',':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        if (depth == 0) return i;
        break;
      default:
        break;
    }
  }
  // A bare scalar may end with the text; an open string, array or object may not.
  return depth == 0 && !in_string ? text.size() : std::string_view::npos;
}

}  // namespace

std::size_t ValueEnd(std::string_view text, std::size_t from) {
  int depth = 0;
  return Scan(text, from, depth);
}

Result<Doc> ParseValueAt(std::string_view text, std::size_t& at) {
  const std::size_t start = SkipBlanks(text, at);
  if (start >= text.size()) return ErrEOF();
  int depth = 0;
  const std::size_t end = Scan(text, start, depth);
  if (end == std::string_view::npos) return ErrUnexpectedEOF();
  // The scan bounds the nesting, so the parser needs no depth callback of its own; the texts are
  // those of core::json::Parse.
  if (depth > core::json::kMaxDepth) return Error::New("json: exceeded max depth");
  at = end;
  try {
    return Doc::parse(text.substr(start, end - start));
  } catch (const std::exception& e) {
    return Error::New(std::string("json: ") + e.what());
  }
}

Result<Doc> ParseFirst(std::string_view text) {
  std::size_t at = 0;
  return ParseValueAt(text, at);
}

}  // namespace trevalon::util
