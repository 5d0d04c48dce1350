/*
 * Finds an embedded schema by linear search on its exact file name; the returned spans view the
 * build-time tables and own nothing.
 */
#include "api/schema/descriptors.h"

#include "api/schema/descriptor_data.h"

namespace trevalon::api::schema {

std::span<const std::uint8_t> CompressedDescriptor(std::string_view file_name) {
  for (const internal::EmbeddedDescriptor& d : internal::EmbeddedDescriptors()) {
    if (d.file_name == file_name) return d.compressed;
  }
  return {};
}

std::span<const std::string_view> FileNames() { return internal::EmbeddedFileNames(); }

}  // namespace trevalon::api::schema
