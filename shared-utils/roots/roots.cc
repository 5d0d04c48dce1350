#include "shared-utils/roots/roots.h"

#include "shared-utils/roots/bundle.h"

namespace trevalon::roots {

const tlsconfig::CertPool& MozillaRootCAs() {
  // Parsing every certificate takes a while, so a process that never needs the roots (a help
  // request, a run without TLS) never pays for it.
  static const tlsconfig::CertPool pool = [] {
    tlsconfig::CertPool parsed;
    // Blocks that do not parse are passed over; the bundle is not required to yield any.
    parsed.AppendCertsFromPEM(BundlePEM());
    return parsed;
  }();
  return pool;
}

std::string BundlePEM() {
  std::string text;
  for (std::size_t i = 0; i < kBundleCertificateCount; ++i) {
    text.append(kBundleCertificates[i]);
  }
  return text;
}

}  // namespace trevalon::roots
