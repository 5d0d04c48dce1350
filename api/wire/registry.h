// The process-wide registry of API message types, enumerations and compressed file descriptors,
// filled by the package start-ups and only read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::wire {

// The kinds of a field table's rows.
enum class FieldKind : std::uint8_t {
  kUint32,
  kInt32,
  kUint64,
  kInt64,
  kBool,
  kEnum,
  kFloat,
  kString,
  kBytes,
  kOptionalBytes,
  kFixed,          // identifier of fixed length, always written
  kOptionalFixed,  // identifier written when present
  kRepeatedFixed,
  kEmbedded,         // message held by value, always written
  kOptionalMessage,  // message that may be absent
  kRepeatedMessage,
  kRepeatedString,
  kPackedUint32,
  kStringMap,
};

// One row of a field table as the conformance checks see it. Members of a choice carry the
// choice's name in `oneof`.
struct FieldInfo {
  std::uint32_t number = 0;
  std::string_view name{};
  FieldKind kind = FieldKind::kString;
  std::string_view kind_name{};  // "uint32", "optional identifier", ...
  std::string_view type_name{};  // full name of a message field's type
  std::size_t fixed_length = 0;  // bytes of an identifier
  std::string_view oneof{};
};

// A name and value of an enumeration.
struct EnumValue {
  std::string_view name{};
  std::int32_t value;
};

// An enumeration's full name ("lorawan.MType") and the names of its values, as its package gives
// them to the tables by `constexpr EnumType EnumTypeOf(E)`.
struct EnumType {
  std::string_view full_name;
  std::span<const EnumValue> values;
};

// The operations of one registered message type, on type-erased messages.
struct MessageType {
  std::string_view full_name;  // "lorawan.Device"
  void* (*make)();
  void (*destroy)(void*);
  std::size_t (*size)(const void*);
  Result<std::vector<std::uint8_t>> (*marshal)(const void*);
  Error (*unmarshal)(void*, std::span<const std::uint8_t>);
  void (*reset)(void*);
  std::string (*to_string)(const void*);
  bool (*equal)(const void*, const void*);
  Error (*verbose_equal)(const void*, const void*);
  std::vector<FieldInfo> (*fields)();
  DescriptorRef (*descriptor)();
};

// The type of M; defined by engine.h. Register<M>() there adds it to the registry.
template <class M>
const MessageType& TypeOf();

void RegisterType(const MessageType& type);
// Null when no type of that name is registered.
const MessageType* FindType(std::string_view full_name);
// Every registered type, in the order of registration.
std::vector<const MessageType*> RegisteredTypes();

// Stops the process with "proto: duplicate enum registered: <name>" when the name is taken.
void RegisterEnum(std::string_view full_name, std::span<const EnumValue> values);
std::optional<std::int32_t> EnumValueOf(std::string_view enum_name, std::string_view value_name);
// The value's name, or "" when the enumeration or the value has none.
std::string_view EnumNameOf(std::string_view enum_name, std::int32_t value);

// `compressed` is the gzip form of the file's FileDescriptorProto; it must outlive the process.
void RegisterFile(std::string_view file_name, std::span<const std::uint8_t> compressed);
// Empty when no file of that name is registered.
std::span<const std::uint8_t> FileDescriptor(std::string_view file_name);
std::vector<std::string_view> RegisteredFiles();

}  // namespace trevalon::api::wire
