// The table of embedded descriptors, written at build time by embed_descriptors.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trevalon::api::schema::internal {

struct EmbeddedDescriptor {
  std::string_view file_name;
  std::span<const std::uint8_t> compressed;
};

// In dependency order.
std::span<const EmbeddedDescriptor> EmbeddedDescriptors();
std::span<const std::string_view> EmbeddedFileNames();

}  // namespace trevalon::api::schema::internal
