/*
 * Builds the error for a JSON value that should have been a string.
 */
#include "core/types/json_text.h"

#include <fmt/format.h>

namespace trevalon::core {

Error JSONNotAString(std::string_view json_type, std::string_view type_name) {
  return Error::New(
      fmt::format("json: cannot unmarshal {} into value of type {}", json_type, type_name));
}

}  // namespace trevalon::core
