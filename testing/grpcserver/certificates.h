// Certificates for TLS tests and the local network, made at run time with OpenSSL: certificate
// authorities, server certificates they sign, and self-signed server certificates. No key material
// is ever stored in the tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit::grpcserver {

// A private key (PKCS#8) and its certificate, both PEM text. The key never leaves the process
// except in a test's or the local network's own state directory.
struct KeyAndCertificate {
  std::string key_pem;
  std::string certificate_pem;
};

// A certificate authority (P-256 key, valid from an hour ago for a day) that can sign server
// certificates.
[[nodiscard]] Result<KeyAndCertificate> MakeCertificateAuthority(std::string_view common_name);

// A server certificate (P-256 key, valid from an hour ago for a day) for `names`: each an IPv4 or
// IPv6 address or a DNS name, all put in the subject alternative names. Signed by `issuer`, or
// self-signed (and then its own trust anchor) when `issuer` is null.
[[nodiscard]] Result<KeyAndCertificate> MakeServerCertificate(std::string_view common_name,
                                                              const std::vector<std::string>& names,
                                                              const KeyAndCertificate* issuer);

struct TestCertificates {
  std::string ca_pem;           // the CA certificate: the root a client trusts
  std::string server_cert_pem;  // the server certificate, signed by the CA
  std::string server_key_pem;   // the server's private key (PKCS#8)
};

// Makes a fresh CA and a server certificate it signs whose subject alternative names are the given
// DNS names and IP addresses.
[[nodiscard]] Result<TestCertificates> MakeTestCertificates(
    const std::vector<std::string>& dns_names = {"localhost"},
    const std::vector<std::string>& ip_addresses = {"127.0.0.1"});

}  // namespace trevalon::testkit::grpcserver
