#include "shared-utils/roots/roots.h"

#include "core/startup/startup.h"
#include "shared-utils/roots/bundle.h"

namespace trevalon::roots {
namespace {

tlsconfig::CertPool& Pool() {
  static tlsconfig::CertPool pool;
  return pool;
}

}  // namespace

void Init() {
  static Startup startup;
  startup.Run("shared-utils/roots", [] {
    Pool() = tlsconfig::CertPool();
    // Blocks that do not parse are passed over; the bundle is not required to yield any.
    Pool().AppendCertsFromPEM(BundlePEM());
  });
}

const tlsconfig::CertPool& MozillaRootCAs() { return Pool(); }

std::string BundlePEM() {
  std::string text;
  for (std::size_t i = 0; i < kBundleCertificateCount; ++i) {
    text.append(kBundleCertificates[i]);
  }
  return text;
}

}  // namespace trevalon::roots
