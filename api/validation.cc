#include "api/validation.h"

#include <utility>

#include "utils/errors/errors.h"

namespace trevalon::api {

namespace {

bool IDChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

}  // namespace

namespace internal {

Error EmptyArgument(std::string_view argument) {
  return errors::NewErrInvalidArgument(argument, "can not be empty");
}

Error WrapInvalid(Error err, std::string_view argument) {
  if (!err) return Error();
  std::string message = "Invalid ";
  message.append(argument);
  return Error::Wrap(std::move(err), message);
}

}  // namespace internal

// The pattern ^[0-9a-z](?:[_-]?[0-9a-z]){1,35}$, matched by hand: a letter or digit, then 1 to 35
// groups of one letter or digit, each with a "_" or "-" before it or not.
bool ValidID(std::string_view id) {
  if (id.empty() || !IDChar(id.front())) return false;
  std::size_t groups = 0;
  for (std::size_t i = 1; i < id.size(); ++i, ++groups) {
    if (id[i] == '_' || id[i] == '-') ++i;
    if (i == id.size() || !IDChar(id[i])) return false;
  }
  return groups >= 1 && groups <= 35;
}

Error NotEmptyAndValidID(std::string_view id, std::string_view argument) {
  if (id.empty()) return internal::EmptyArgument(argument);
  if (!ValidID(id)) {
    return errors::NewErrInvalidArgument(
        argument,
        "has wrong format. IDs can contain lowercase letters, numbers, dashes and underscores and "
        "should have a maximum length of 36");
  }
  return Error();
}

}  // namespace trevalon::api
