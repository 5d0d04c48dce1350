#include "shared-utils/tlsconfig/cert_pool.h"

#include <openssl/provider.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "shared-utils/tlsconfig/pem.h"

namespace trevalon::tlsconfig {
namespace {

// A library context that offers no algorithms: a certificate read in it is read whole, but its
// public key is not decoded. OpenSSL decodes the key only as far as it can and accepts the
// certificate either way, so reading in this context accepts exactly what the default one does,
// without the key decoding that costs some 150 µs a certificate (the system bundle's 140 took
// 20 ms). Made once and kept for the process; null when OpenSSL cannot make it.
OSSL_LIB_CTX* KeylessContext() {
  static OSSL_LIB_CTX* const ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c != nullptr && OSSL_PROVIDER_load(c, "null") == nullptr) {
      OSSL_LIB_CTX_free(c);
      c = nullptr;
    }
    return c;
  }();
  return ctx;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// The certificate of a DER text that OpenSSL reads whole, without bytes left over; null otherwise.
X509Ptr ReadCertificate(std::string_view der) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* p = start;
  X509* cert = KeylessContext() != nullptr ? X509_new_ex(KeylessContext(), nullptr) : nullptr;
  // d2i_X509 frees the certificate it was handed when reading fails.
  X509Ptr read(d2i_X509(cert != nullptr ? &cert : nullptr, &p, static_cast<long>(der.size())),
               X509_free);
  if (read != nullptr && p != start + der.size()) read.reset();
  return read;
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
  if (ReadCertificate(der) == nullptr) return false;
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
    const X509Ptr cert = ReadCertificate(der);
    if (cert == nullptr) continue;
    const ASN1_TIME* not_after = X509_get0_notAfter(cert.get());
    std::tm tm{};
    if (X509_cmp_time(not_after, &now) < 0 && ASN1_TIME_to_tm(not_after, &tm) == 1) {
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
      return std::string(text);
    }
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
