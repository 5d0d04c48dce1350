#include "api/protocol/lorawan/device_address.h"

#include "api/schema/descriptors.h"
#include "api/wire/engine.h"

namespace trevalon::api::protocol::lorawan {

Error ErrInvalidLengthDeviceAddress;
Error ErrIntOverflowDeviceAddress;

namespace {
constexpr wire::Package kPackage{&ErrInvalidLengthDeviceAddress, &ErrIntOverflowDeviceAddress};
constexpr std::string_view kFile = "api/protocol/lorawan/device_address.proto";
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
  static constexpr auto kValue = MakeSchema<PrefixesRequest>("PrefixesRequest",
                                                             protocol::lorawan::kPackage)
                                     .In(protocol::lorawan::kFile, {0});
};

template <>
struct SchemaOf<PrefixesResponse_PrefixMapping> {
  static constexpr auto kValue =
      MakeSchema<PrefixesResponse_PrefixMapping>(
          "PrefixesResponse_PrefixMapping", protocol::lorawan::kPackage,
          Text(1, "Prefix", &PrefixesResponse_PrefixMapping::Prefix),
          RepeatedText(2, "Usage", &PrefixesResponse_PrefixMapping::Usage))
          .ErrorName("PrefixMapping")
          .In(protocol::lorawan::kFile, {1, 0});
};

template <>
struct SchemaOf<PrefixesResponse> {
  static constexpr auto kValue =
      MakeSchema<PrefixesResponse>("PrefixesResponse", protocol::lorawan::kPackage,
                                   RepeatedMessage(1, "Prefixes", &PrefixesResponse::Prefixes))
          .In(protocol::lorawan::kFile, {1});
};

template <>
struct SchemaOf<DevAddrRequest> {
  static constexpr auto kValue =
      MakeSchema<DevAddrRequest>("DevAddrRequest", protocol::lorawan::kPackage,
                                 RepeatedText(1, "Usage", &DevAddrRequest::Usage))
          .In(protocol::lorawan::kFile, {2});
};

template <>
struct SchemaOf<DevAddrResponse> {
  static constexpr auto kValue =
      MakeSchema<DevAddrResponse>("DevAddrResponse", protocol::lorawan::kPackage,
                                  Fixed(1, "DevAddr", &DevAddrResponse::DevAddr))
          .In(protocol::lorawan::kFile, {3});
};

template class Message<PrefixesRequest>;
template class Message<PrefixesResponse_PrefixMapping>;
template class Message<PrefixesResponse>;
template class Message<DevAddrRequest>;
template class Message<DevAddrResponse>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

const std::vector<PrefixesResponse_PrefixMapping>& GetPrefixes(const PrefixesResponse* m) {
  return wire::Get<&PrefixesResponse::Prefixes>(m);
}
const std::string& GetPrefix(const PrefixesResponse_PrefixMapping* m) {
  return wire::Get<&PrefixesResponse_PrefixMapping::Prefix>(m);
}
const std::vector<std::string>& GetUsage(const PrefixesResponse_PrefixMapping* m) {
  return wire::Get<&PrefixesResponse_PrefixMapping::Usage>(m);
}
const std::vector<std::string>& GetUsage(const DevAddrRequest* m) {
  return wire::Get<&DevAddrRequest::Usage>(m);
}

namespace internal {

void SetDeviceAddressErrors() {
  ErrInvalidLengthDeviceAddress = Error::New("proto: negative length found during unmarshaling");
  ErrIntOverflowDeviceAddress = Error::New("proto: integer overflow");
}

void RegisterDeviceAddressFile() {
  wire::Register<PrefixesRequest>();
  wire::Register<PrefixesResponse>();
  wire::Register<PrefixesResponse_PrefixMapping>();
  wire::Register<DevAddrRequest>();
  wire::Register<DevAddrResponse>();
  wire::RegisterFile(kFile, schema::CompressedDescriptor(kFile));
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
