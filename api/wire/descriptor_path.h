// Finding a message in a compressed file descriptor: the index path of the message of a given full
// name, read from the gzip-compressed FileDescriptorProto that the registry holds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace trevalon::api::wire {

// The index path of the message `full_name` ("lorawan.PrefixesResponse.PrefixMapping" gives
// {1, 0}): its position among the file's messages, then among the nested messages of each
// enclosing one. Empty when the descriptor does not decompress, does not parse, or has no message
// of that name.
std::vector<int> MessagePath(std::span<const std::uint8_t> compressed, std::string_view full_name);

}  // namespace trevalon::api::wire
