// The checks that the API messages' validators share: a message "implements Validator" when it has
// `Error Validate() const`; Validate runs that check where there is one; the ID and embedded-value
// checks report invalid arguments named after the message's field.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/errors/error.h"

namespace trevalon::api {

template <class T>
concept Validator = requires(const T& value) {
  { value.Validate() } -> std::same_as<Error>;
};

// The value's own Validate when it implements Validator (through a non-null pointer too), else no
// error.
template <class T>
Error Validate(const T& value) {
  if constexpr (Validator<T>) {
    return value.Validate();
  } else if constexpr (std::is_pointer_v<T> &&
                       Validator<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    return value == nullptr ? Error() : value->Validate();
  } else {
    return Error();
  }
}

// Whether the whole text matches "^[0-9a-z](?:[_-]?[0-9a-z]){1,35}$": 2 to 36 lower-case letters
// and digits, each after the first optionally preceded by one dash or underscore.
bool ValidID(std::string_view id);

// An empty ID: "<argument> not valid: can not be empty"; one that is not ValidID: "<argument> not
// valid: has wrong format. IDs can contain ...". Both are invalid arguments.
Error NotEmptyAndValidID(std::string_view id, std::string_view argument);

namespace internal {
// An owning handle that may be empty and hands out its pointer with get(): std::unique_ptr,
// std::shared_ptr, the messages' Owned.
template <class T>
concept Handle = requires(const T& value) {
  { value.get() } -> std::convertible_to<const volatile void*>;
};

Error EmptyArgument(std::string_view argument);
Error WrapInvalid(Error err, std::string_view argument);
}  // namespace internal

// A value held by value is always present: "Invalid <argument>: <failure>" when its own Validate
// fails (the failure's kind stays the root cause's), else no error.
template <class T>
requires(!std::is_pointer_v<T> && !internal::Handle<T>) Error
    NotNilAndValid(const T& value, std::string_view argument) {
  return internal::WrapInvalid(Validate(value), argument);
}

// An absent value (null pointer, empty handle or optional) gives the invalid argument
// "<argument> not valid: can not be empty"; a present one is checked as above.
template <class T>
Error NotNilAndValid(T* value, std::string_view argument) {
  if (value == nullptr) return internal::EmptyArgument(argument);
  return NotNilAndValid(*value, argument);
}

template <internal::Handle T>
Error NotNilAndValid(const T& value, std::string_view argument) {
  return NotNilAndValid(value.get(), argument);
}

template <class T>
Error NotNilAndValid(const std::optional<T>& value, std::string_view argument) {
  return value ? NotNilAndValid(*value, argument) : internal::EmptyArgument(argument);
}

inline Error NotNilAndValid(std::nullptr_t, std::string_view argument) {
  return internal::EmptyArgument(argument);
}

}  // namespace trevalon::api
