#include "api/validation.h"

#include <re2/re2.h>

#include <atomic>
#include <utility>

#include "api/init.h"
#include "utils/errors/errors.h"

namespace trevalon::api {

namespace {

std::atomic<const RE2*> id_pattern{nullptr};

const RE2& IDPattern() {
  const RE2* pattern = id_pattern.load(std::memory_order_acquire);
  if (pattern == nullptr) {
    Init();
    pattern = id_pattern.load(std::memory_order_acquire);
  }
  return *pattern;
}

}  // namespace

namespace internal {

void CompileIDPattern() {
  // Never freed: the pattern is only read after start-up, by any thread, until the process ends.
  auto* pattern = new RE2("^[0-9a-z](?:[_-]?[0-9a-z]){1,35}$", RE2::Quiet);
  if (!pattern->ok()) Panic("api: the ID pattern does not compile: " + pattern->error());
  id_pattern.store(pattern, std::memory_order_release);
}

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

bool ValidID(std::string_view id) {
  return RE2::FullMatch(re2::StringPiece(id.data(), id.size()), IDPattern());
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
