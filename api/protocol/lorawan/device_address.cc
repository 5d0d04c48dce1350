/*
 * Binds the device-address manager's messages to the wire engine and registers them. Requests and
 * replies differ only in their tables, since encoding, decoding and text form come from the
 * engine. The file has error values of its own, distinct from the device file's although their
 * texts are equal.
 */
#include "api/protocol/lorawan/device_address.h"

#include "api/protocol/lorawan/init.h"
#include "api/wire/engine.h"

namespace trevalon::api::protocol::lorawan {

namespace {
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthDeviceAddress,
                                 .int_overflow = &ErrIntOverflowDeviceAddress,
                                 .file = kDeviceAddressFile,
                                 .name = "lorawan"};
}  // namespace

}  // namespace trevalon::api::protocol::lorawan

namespace trevalon::api::wire {

using protocol::lorawan::DevAddrRequest;
using protocol::lorawan::DevAddrResponse;
using protocol::lorawan::PrefixesRequest;
using protocol::lorawan::PrefixesResponse;
using protocol::lorawan::PrefixesResponse_PrefixMapping;

// With no fields in the table, the request encodes to zero bytes and skips whatever fields it
// receives.
TREVALON_TABLE(PrefixesRequest, protocol::lorawan::kPackage);

TREVALON_TABLE(PrefixesResponse_PrefixMapping,
               protocol::lorawan::kPackage,
               TREVALON_FIELD(Text, 1, Prefix),
               TREVALON_FIELD(RepeatedText, 2, Usage));

TREVALON_TABLE(PrefixesResponse,
               protocol::lorawan::kPackage,
               TREVALON_FIELD(RepeatedMessage, 1, Prefixes));

TREVALON_TABLE(DevAddrRequest, protocol::lorawan::kPackage, TREVALON_FIELD(RepeatedText, 1, Usage));

// Fixed writes the address even when it is zero: 0A 04 00 00 00 00.
TREVALON_TABLE(DevAddrResponse, protocol::lorawan::kPackage, TREVALON_FIELD(Fixed, 1, DevAddr));

}  // namespace trevalon::api::wire

namespace trevalon::api::protocol::lorawan {

namespace internal {

void RegisterDeviceAddressFile() {
  // The nested mapping follows its parent here, although its table stands before the parent's;
  // registration keeps the schema's order, which a test checks.
  wire::Register<PrefixesRequest,
                 PrefixesResponse,
                 PrefixesResponse_PrefixMapping,
                 DevAddrRequest,
                 DevAddrResponse>();
}

}  // namespace internal
}  // namespace trevalon::api::protocol::lorawan
