// The built-in set of public root certificates: what a TLS client trusts when it is given no
// roots of its own.
#pragma once

#include <string>

#include "shared-utils/tlsconfig/cert_pool.h"

namespace trevalon::roots {

// Fills MozillaRootCAs from the built-in bundle.
void Init();

// The built-in public root certificates; empty until Init has run, then only read.
const tlsconfig::CertPool& MozillaRootCAs();

// The built-in bundle as one PEM text.
std::string BundlePEM();

}  // namespace trevalon::roots
