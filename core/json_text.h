// The value types whose JSON form is their text form inside a JSON string. The value types' own
// headers only declare kJSONAsText and stay free of JSON; the records read and write them through
// this concept (json_fields.h).
#pragma once

#include <concepts>
#include <string>
#include <string_view>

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

}  // namespace trevalon::core
