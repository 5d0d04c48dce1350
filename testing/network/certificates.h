// TLS material for the local network, made fresh with OpenSSL each time a network starts: a
// certificate authority, server certificates signed by it, and self-signed server certificates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit {

// A private key and its certificate, both PEM text. The key never leaves the process except in the
// local network's own state directory.
struct KeyAndCertificate {
  std::string key_pem;
  std::string certificate_pem;
};

// A certificate authority (P-256 key, valid for a day) that can sign server certificates.
[[nodiscard]] Result<KeyAndCertificate> MakeCertificateAuthority(std::string_view common_name);

// A server certificate (P-256 key, valid for a day) for `names`: each an IPv4 or IPv6 address or a
// DNS name, all put in the subject alternative names. Signed by `issuer`, or self-signed (and then
// its own trust anchor) when `issuer` is null.
[[nodiscard]] Result<KeyAndCertificate> MakeServerCertificate(std::string_view common_name,
                                                              const std::vector<std::string>& names,
                                                              const KeyAndCertificate* issuer);

}  // namespace trevalon::testkit
