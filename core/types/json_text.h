// JSON form of the value types whose JSON is their text form inside a JSON string. The nlohmann
// to_json/from_json below serve every type that declares kJSONAsText, with both nlohmann::json and
// nlohmann::ordered_json. The value types' own headers only declare kJSONAsText and stay free of
// JSON; a file that reads or writes them as JSON includes this header.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "utils/errors/error.h"

namespace trevalon::core {

// A value whose JSON form is a string holding its text (String / UnmarshalText).
template <class T>
concept JSONAsText = T::kJSONAsText &&
    requires(T& value, const T& constant, std::string_view text) {
  { constant.String() } -> std::convertible_to<std::string>;
  { value.UnmarshalText(text) } -> std::same_as<Error>;
  { T::kName } -> std::convertible_to<std::string_view>;
};

// What from_json throws when a JSON value does not read into the type; error() is the type's own
// error (for example "Invalid input: 0x12 is not hex"), so callers of nlohmann's get/get_to catch
// it at their boundary and return error() unchanged.
class JSONValueError : public std::exception {
 public:
  explicit JSONValueError(Error error) : error_(std::move(error)) {}
  const char* what() const noexcept override { return error_.Text().c_str(); }
  const Error& error() const noexcept { return error_; }

 private:
  Error error_;
};

// "json: cannot unmarshal %s into value of type %s" of the JSON type's name and the type's name.
Error JSONNotAString(std::string_view json_type, std::string_view type_name);

template <class BasicJson, JSONAsText T>
void to_json(BasicJson& json, const T& value) {
  json = value.String();
}

// A JSON null leaves the value as it was; any JSON value other than a string or null is rejected.
template <class BasicJson, JSONAsText T>
void from_json(const BasicJson& json, T& value) {
  if (json.is_null()) return;
  if (!json.is_string()) throw JSONValueError(JSONNotAString(json.type_name(), T::kName));
  const auto& text = json.template get_ref<const typename BasicJson::string_t&>();
  if (auto err = value.UnmarshalText(text); err) throw JSONValueError(std::move(err));
}

}  // namespace trevalon::core
