// An application access key as the account server's JSON carries it, and the name of a right.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "utils/errors/error.h"

namespace trevalon::core {

namespace json {
template <class R>
struct Field;
}  // namespace json

// The name of a right ("settings", "devices", ...); a JSON string.
class Right {
 public:
  static constexpr bool kJSONAsText = true;
  static constexpr std::string_view kName = "Right";

  Right() = default;
  Right(std::string name) : name_(std::move(name)) {}  // NOLINT(google-explicit-constructor)
  Right(std::string_view name) : name_(name) {}        // NOLINT(google-explicit-constructor)
  Right(const char* name) : name_(name) {}             // NOLINT(google-explicit-constructor)

  const std::string& String() const { return name_; }
  // Every text is a right's name.
  Error UnmarshalText(std::string_view text) {
    name_ = std::string(text);
    return Error();
  }

  friend bool operator==(const Right&, const Right&) = default;

 private:
  std::string name_;
};

// In JSON: "name", "key" and "rights" (an array of the names), all always written; an empty list
// is written as null.
struct AccessKey {
  static constexpr std::string_view kRecord = "AccessKey";
  static std::span<const json::Field<AccessKey>> JSONFields();

  std::string Name;
  std::string Key;
  std::vector<Right> Rights;

  // Whether one of the rights is exactly the given one (same bytes).
  bool HasRight(const Right& right) const;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  // Fills the fields whose keys are present; a value of the wrong JSON type is an error.
  [[nodiscard]] Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const AccessKey&, const AccessKey&) = default;
};

}  // namespace trevalon::core
