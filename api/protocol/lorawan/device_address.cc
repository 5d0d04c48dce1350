#include "api/protocol/lorawan/device_address.h"

#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/engine.h"

namespace trevalon::api::protocol::lorawan {

namespace {
constexpr std::string_view kFile = "api/protocol/lorawan/device_address.proto";
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDeviceAddress,
                                 .int_overflow = &ErrIntOverflowDeviceAddress,
                                 .file = kFile};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

using protocol::lorawan::DevAddrRequest;
using protocol::lorawan::DevAddrResponse;
using protocol::lorawan::PrefixesRequest;
using protocol::lorawan::PrefixesResponse;
using protocol::lorawan::PrefixesResponse_PrefixMapping;

template <>
struct SchemaOf<PrefixesRequest> {
  static constexpr auto kValue =
      MakeSchema<PrefixesRequest>("PrefixesRequest", protocol::lorawan::kPackage);
};

template <>
struct SchemaOf<PrefixesResponse_PrefixMapping> {
  static constexpr auto kValue =
      MakeSchema<PrefixesResponse_PrefixMapping>(
          "PrefixesResponse_PrefixMapping",
          protocol::lorawan::kPackage,
          Text(1, "Prefix", &PrefixesResponse_PrefixMapping::Prefix),
          RepeatedText(2, "Usage", &PrefixesResponse_PrefixMapping::Usage))
          .ErrorName("PrefixMapping");
};

template <>
struct SchemaOf<PrefixesResponse> {
  static constexpr auto kValue =
      MakeSchema<PrefixesResponse>("PrefixesResponse",
                                   protocol::lorawan::kPackage,
                                   RepeatedMessage(1, "Prefixes", &PrefixesResponse::Prefixes));
};

template <>
struct SchemaOf<DevAddrRequest> {
  static constexpr auto kValue =
      MakeSchema<DevAddrRequest>("DevAddrRequest",
                                 protocol::lorawan::kPackage,
                                 RepeatedText(1, "Usage", &DevAddrRequest::Usage));
};

template <>
struct SchemaOf<DevAddrResponse> {
  static constexpr auto kValue =
      MakeSchema<DevAddrResponse>("DevAddrResponse",
                                  protocol::lorawan::kPackage,
                                  Fixed(1, "DevAddr", &DevAddrResponse::DevAddr));
};

template struct Engine<PrefixesRequest>;
template struct Engine<PrefixesResponse_PrefixMapping>;
template struct Engine<PrefixesResponse>;
template struct Engine<DevAddrRequest>;
template struct Engine<DevAddrResponse>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

namespace internal {

void RegisterDeviceAddressFile() {
  wire::Register<PrefixesRequest,
                 PrefixesResponse,
                 PrefixesResponse_PrefixMapping,
                 DevAddrRequest,
                 DevAddrResponse>();
  wire::RegisterFile(kFile, schema::CompressedDescriptor(kFile));
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
