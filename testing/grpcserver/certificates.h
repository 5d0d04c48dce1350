// Certificates for TLS tests, made at run time: a fresh CA and a server certificate it signs. No
// key material is ever stored in the tree.
#pragma once

#include <string>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit {

struct TestCertificates {
  std::string ca_pem;           // the CA certificate: the root a client trusts
  std::string server_cert_pem;  // the server certificate, signed by the CA
  std::string server_key_pem;   // the server's private key (PKCS#8)
};

// Makes a CA and a server certificate (EC P-256, SHA-256, valid from an hour ago for a day) whose
// subject alternative names are the given DNS names and IP addresses.
[[nodiscard]] Result<TestCertificates> MakeTestCertificates(
    const std::vector<std::string>& dns_names = {"localhost"},
    const std::vector<std::string>& ip_addresses = {"127.0.0.1"});

}  // namespace trevalon::testkit
