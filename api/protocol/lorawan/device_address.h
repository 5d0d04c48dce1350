// The messages of the device-address manager (lorawan.DevAddrManager): the prefixes the network
// uses, and a new device address for a set of usages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "core/types/dev_addr.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// The decoding errors of the device-address file, set by Init().
extern Error ErrInvalidLengthDeviceAddress;
extern Error ErrIntOverflowDeviceAddress;

struct PrefixesRequest : wire::Message<PrefixesRequest> {
  static constexpr std::string_view kTypeName = "lorawan.PrefixesRequest";
};

// lorawan.PrefixesResponse.PrefixMapping: a prefix and the usages it serves.
struct PrefixesResponse_PrefixMapping : wire::Message<PrefixesResponse_PrefixMapping> {
  static constexpr std::string_view kTypeName = "lorawan.PrefixesResponse.PrefixMapping";

  std::string Prefix;  // in whatever notation the server uses
  std::vector<std::string> Usage;
};

struct PrefixesResponse : wire::Message<PrefixesResponse> {
  static constexpr std::string_view kTypeName = "lorawan.PrefixesResponse";

  std::vector<PrefixesResponse_PrefixMapping> Prefixes;
};

struct DevAddrRequest : wire::Message<DevAddrRequest> {
  static constexpr std::string_view kTypeName = "lorawan.DevAddrRequest";

  std::vector<std::string> Usage;
};

struct DevAddrResponse : wire::Message<DevAddrResponse> {
  static constexpr std::string_view kTypeName = "lorawan.DevAddrResponse";

  core::DevAddr DevAddr;  // always written, also when zero
};

// Getters that work on a missing message: the empty value then.
const std::vector<PrefixesResponse_PrefixMapping>& GetPrefixes(const PrefixesResponse* m);
const std::string& GetPrefix(const PrefixesResponse_PrefixMapping* m);
const std::vector<std::string>& GetUsage(const PrefixesResponse_PrefixMapping* m);
const std::vector<std::string>& GetUsage(const DevAddrRequest* m);

namespace internal {
void SetDeviceAddressErrors();
void RegisterDeviceAddressFile();
}  // namespace internal

}  // namespace trevalon::api::protocol::lorawan

extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::PrefixesRequest>;
extern template class trevalon::api::wire::Message<
    trevalon::api::protocol::lorawan::PrefixesResponse_PrefixMapping>;
extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::PrefixesResponse>;
extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::DevAddrRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::protocol::lorawan::DevAddrResponse>;
