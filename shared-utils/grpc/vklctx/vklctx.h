// The system's outgoing call metadata: the access key ("key"), the calling service's name, version
// and network address, and the paging values ("limit", "offset"). New pairs go in front of those a
// context already carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared-utils/context/context.h"
#include "shared-utils/context/metadata.h"
#include "utils/errors/error.h"

namespace trevalon::rpc::vklctx {

using context::Context;
using context::Metadata;

// For readers of metadata; no operation here returns them.
const Error& ErrNoToken();  // "context: Metadata does not contain token"
const Error& ErrNoKey();    // "context: Metadata does not contain key"
const Error& ErrNoID();     // "context: Metadata does not contain id"

// The context's outgoing metadata, or none when it carries none.
std::optional<Metadata> MetadataFromOutgoingContext(const Context& ctx);

// A child whose metadata has ("key", key) in front of what `ctx` carried.
Context OutgoingContextWithKey(const Context& ctx, std::string key);
// A child with ("service-name", name), ("service-version", version), ("net-address", address) in
// front; all three are written, also when empty.
Context OutgoingContextWithServiceInfo(const Context& ctx,
                                       std::string name,
                                       std::string version,
                                       std::string net_address);
// A child with ("limit", limit) when it is not zero, then ("offset", offset) when it is not zero,
// in front; with both zero, `ctx` itself.
Context OutgoingContextWithLimitAndOffset(const Context& ctx,
                                          std::uint64_t limit,
                                          std::uint64_t offset);

// The package start-up: makes the error values.
void Init();

}  // namespace trevalon::rpc::vklctx
