// The messages of the device-address manager (lorawan.DevAddrManager): the prefixes the network
// uses, and a new device address for a set of usages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "core/dev_addr.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

struct PrefixesRequest {
  TREVALON_MESSAGE(PrefixesRequest)
  static constexpr std::string_view kTypeName = "lorawan.PrefixesRequest";
};

// lorawan.PrefixesResponse.PrefixMapping: a prefix and the usages it serves.
struct PrefixesResponse_PrefixMapping {
  TREVALON_MESSAGE(PrefixesResponse_PrefixMapping)
  static constexpr std::string_view kTypeName = "lorawan.PrefixesResponse.PrefixMapping";

  std::string Prefix{};  // in whatever notation the server uses
  std::vector<std::string> Usage{};
};

struct PrefixesResponse {
  TREVALON_MESSAGE(PrefixesResponse)
  static constexpr std::string_view kTypeName = "lorawan.PrefixesResponse";

  wire::List<PrefixesResponse_PrefixMapping> Prefixes{};
};

struct DevAddrRequest {
  TREVALON_MESSAGE(DevAddrRequest)
  static constexpr std::string_view kTypeName = "lorawan.DevAddrRequest";

  std::vector<std::string> Usage{};
};

struct DevAddrResponse {
  TREVALON_MESSAGE(DevAddrResponse)
  static constexpr std::string_view kTypeName = "lorawan.DevAddrResponse";

  core::DevAddr DevAddr{};  // always written, also when zero
};

// Getters that work on a missing message: the empty value then.
TREVALON_GET_REF(PrefixesResponse, Prefixes)
TREVALON_GET_REF(PrefixesResponse_PrefixMapping, Prefix)
TREVALON_GET_REF(PrefixesResponse_PrefixMapping, Usage)
TREVALON_GET_REF(DevAddrRequest, Usage)

}  // namespace trevalon::api::protocol::lorawan

extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::PrefixesRequest>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::PrefixesResponse_PrefixMapping>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::PrefixesResponse>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::DevAddrRequest>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::DevAddrResponse>;
