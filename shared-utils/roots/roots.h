// The built-in set of public root certificates: what a TLS client trusts when it is given no
// roots of its own.
#pragma once

#include <string>

#include "shared-utils/tlsconfig/cert_pool.h"

namespace trevalon::roots {

// The built-in public root certificates, parsed from the built-in bundle by the first call (once
// per process, whichever thread gets there first); later calls hand out the same pool.
const tlsconfig::CertPool& MozillaRootCAs();

// The built-in bundle as one PEM text.
std::string BundlePEM();

}  // namespace trevalon::roots
