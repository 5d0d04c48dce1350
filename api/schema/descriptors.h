// The compressed file descriptors of the API's schema files, and of the runtime's schema of the
// empty message, as the registry hands them out: each a serialized FileDescriptorProto,
// gzip-compressed, embedded at build time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trevalon::api::schema {

// The gzip-compressed FileDescriptorProto of the schema registered under `file_name` (for example
// "api/handler/handler.proto"); empty when no schema has that name.
std::span<const std::uint8_t> CompressedDescriptor(std::string_view file_name);

// The file names of all embedded schemas, dependencies before the files that import them.
std::span<const std::string_view> FileNames();

}  // namespace trevalon::api::schema
