/*
 * Keeps process-wide tables of message types, enumerations and compressed file descriptors behind
 * one mutex. Registration inserts an entry under its name and lookups search by name, each call
 * holding the lock while it touches the tables. For types and files a vector beside the map keeps
 * the order of registration, which the name-sorted map loses. A repeated type or file name is
 * ignored, while a repeated enumeration name ends the process.
 */
#include "api/wire/registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace trevalon::api::wire {
namespace {

// Holds pointers and spans, not copies, so what is registered must outlive its use here. The
// transparent std::less<> lets a lookup by string_view search without building a std::string.
struct Tables {
  std::mutex mu;
  std::vector<const MessageType*> types;
  std::map<std::string, const MessageType*, std::less<>> types_by_name;
  std::map<std::string, std::span<const EnumValue>, std::less<>> enums;
  // Views of the keys in files_by_name; they stay valid because map nodes do not move and nothing
  // erases them.
  std::vector<std::string_view> files;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files_by_name;
};

// A function-local static is built on the first call, so a registration made during static
// initialization finds the tables ready.
Tables& Registry() {
  static Tables tables;
  return tables;
}

// Stops the process for a programming error of the registrations, printing the text as it
// stands.
[[noreturn]] void Stop(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void RegisterType(const MessageType& type) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  // The first registration of a name stands.
  if (t.types_by_name.emplace(std::string(type.full_name), &type).second) t.types.push_back(&type);
}

const MessageType* FindType(std::string_view full_name) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  auto it = t.types_by_name.find(full_name);
  return it == t.types_by_name.end() ? nullptr : it->second;
}

std::vector<const MessageType*> RegisteredTypes() {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  return t.types;
}

void RegisterEnum(std::string_view full_name, std::span<const EnumValue> values) {
  Tables& t = Registry();
  // Carried out of the locked block so that Stop runs after the mutex is released.
  bool added = false;
  {
    std::lock_guard lock(t.mu);
    added = t.enums.emplace(std::string(full_name), values).second;
  }
  // Each enumeration is registered once, by its package's start-up; a second one is a programming
  // error.
  if (!added) Stop("proto: duplicate enum registered: " + std::string(full_name));
}

std::optional<std::int32_t> EnumValueOf(std::string_view enum_name, std::string_view value_name) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  auto it = t.enums.find(enum_name);
  if (it == t.enums.end()) return std::nullopt;
  // A linear scan in table order.
  for (const EnumValue& v : it->second) {
    if (v.name == value_name) return v.value;
  }
  return std::nullopt;
}

std::string_view EnumNameOf(std::string_view enum_name, std::int32_t value) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  auto it = t.enums.find(enum_name);
  if (it == t.enums.end()) return {};
  // When two names share a number, the first one in the table is returned.
  for (const EnumValue& v : it->second) {
    if (v.value == value) return v.name;
  }
  return {};
}

void RegisterFile(std::string_view file_name, std::span<const std::uint8_t> compressed) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  auto [it, added] = t.files_by_name.emplace(std::string(file_name), compressed);
  // Stores the map's own key, not `file_name`, whose characters may go away after the call.
  if (added) t.files.push_back(it->first);
}

std::span<const std::uint8_t> FileDescriptor(std::string_view file_name) {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  auto it = t.files_by_name.find(file_name);
  return it == t.files_by_name.end() ? std::span<const std::uint8_t>() : it->second;
}

std::vector<std::string_view> RegisteredFiles() {
  Tables& t = Registry();
  std::lock_guard lock(t.mu);
  // Returns a copy made under the lock, so the caller can iterate without holding it.
  return t.files;
}

}  // namespace trevalon::api::wire
