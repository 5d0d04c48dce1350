/*
 * Builds child contexts whose outgoing metadata has new pairs in front of the inherited ones. The
 * functions that add pairs fill a small metadata set and hand it to one shared merge step, which
 * leaves the given context as it was.
 */
#include "shared-utils/grpc/vklctx/vklctx.h"

#include "utils/startup/startup.h"

namespace trevalon::rpc::vklctx {
namespace {

Context WithMergedMetadata(const Context& ctx, const Metadata& pairs) {
  const Metadata* old = ctx.OutgoingMetadata();
  // The order of the arguments puts new pairs first: adding key "b" to a context with key "a"
  // gives "b", "a".
  return ctx.WithOutgoingMetadata(old ? Metadata::Join(pairs, *old) : pairs);
}

}  // namespace

const Error& ErrNoToken() {
  // Made on the first call and kept for the whole run, so the returned reference stays valid.
  static const Error kErr = Error::New("context: Metadata does not contain token");
  return kErr;
}

const Error& ErrNoKey() {
  static const Error kErr = Error::New("context: Metadata does not contain key");
  return kErr;
}

const Error& ErrNoID() {
  static const Error kErr = Error::New("context: Metadata does not contain id");
  return kErr;
}

std::optional<Metadata> MetadataFromOutgoingContext(const Context& ctx) {
  if (const Metadata* md = ctx.OutgoingMetadata()) return *md;
  return std::nullopt;
}

Context OutgoingContextWithKey(const Context& ctx, std::string key) {
  Metadata md;
  md.Append("key", std::move(key));
  return WithMergedMetadata(ctx, md);
}

Context OutgoingContextWithServiceInfo(const Context& ctx,
                                       std::string name,
                                       std::string version,
                                       std::string net_address) {
  Metadata md;
  md.Append("service-name", std::move(name));
  md.Append("service-version", std::move(version));
  md.Append("net-address", std::move(net_address));
  return WithMergedMetadata(ctx, md);
}

Context OutgoingContextWithLimitAndOffset(const Context& ctx,
                                          std::uint64_t limit,
                                          std::uint64_t offset) {
  Metadata md;
  if (limit != 0) md.Append("limit", std::to_string(limit));
  if (offset != 0) md.Append("offset", std::to_string(offset));
  // Without this return, a context that has no metadata would get an empty set instead of none.
  if (md.empty()) return ctx;
  return WithMergedMetadata(ctx, md);
}

void Init() {
  static Startup s;
  s.Run("shared-utils/grpc/vklctx", [] {
    (void)ErrNoToken();
    (void)ErrNoKey();
    (void)ErrNoID();
  });
}

}  // namespace trevalon::rpc::vklctx
