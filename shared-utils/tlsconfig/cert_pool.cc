#include "shared-utils/tlsconfig/cert_pool.h"

#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "shared-utils/tlsconfig/pem.h"

namespace trevalon::tlsconfig {
namespace {

// A DER certificate parses when OpenSSL reads it whole, without bytes left over.
bool ParsesAsCertificate(std::string_view der) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* p = start;
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return false;
  X509_free(cert);
  return p == start + der.size();
}

}  // namespace

bool CertPool::AppendCertsFromPEM(std::string_view pem) {
  bool added = false;
  while (std::optional<PemBlock> block = NextPemBlock(pem)) {
    if (block->type != "CERTIFICATE" || !block->headers.empty()) continue;
    if (AddCertDER(block->bytes)) added = true;
  }
  return added;
}

bool CertPool::AddCertDER(std::string_view der) {
  if (!ParsesAsCertificate(der)) return false;
  certs_.emplace_back(der);
  return true;
}

std::string CertPool::PEM() const {
  std::string out;
  for (const std::string& der : certs_) out += EncodePem("CERTIFICATE", der);
  return out;
}

std::optional<std::string> ExpiredAt(const CertPool& pool, std::time_t now) {
  for (const std::string& der : pool.Certificates()) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert == nullptr) continue;
    std::optional<std::string> expired;
    const ASN1_TIME* not_after = X509_get0_notAfter(cert);
    std::tm tm{};
    if (X509_cmp_time(not_after, &now) < 0 && ASN1_TIME_to_tm(not_after, &tm) == 1) {
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
      expired = text;
    }
    X509_free(cert);
    if (expired) return expired;
  }
  return std::nullopt;
}

CertPool CertPoolFromFile(const std::string& path) {
  CertPool pool;
  std::ifstream in(path, std::ios::binary);
  if (!in) return pool;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return pool;
  pool.AppendCertsFromPEM(text);
  return pool;
}

CertPool SystemCertPool() {
  // Read and parsed by the first call only: every TLS configuration of a run trusts the same
  // bundle, and parsing it is what costs.
  static const CertPool system = CertPoolFromFile(std::string(kSystemRootsFile));
  return system;
}

}  // namespace trevalon::tlsconfig
