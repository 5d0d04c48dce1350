// The built-in bundle of public root certificates, one PEM certificate block per entry; its source
// is generated at build time from the platform's ca-certificates bundle.
#pragma once

#include <cstddef>
#include <string_view>

namespace trevalon::roots {

extern const std::string_view kBundleCertificates[];
extern const std::size_t kBundleCertificateCount;

}  // namespace trevalon::roots
