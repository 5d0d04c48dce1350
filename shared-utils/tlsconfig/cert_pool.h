// A set of trusted X.509 certificates, filled from PEM text, and the platform's system roots.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevalon::tlsconfig {

// The platform's bundle of trusted root certificates.
inline constexpr std::string_view kSystemRootsFile = "/etc/ssl/certs/ca-certificates.crt";

// A value: copies are independent of each other. Certificates keep the order in which they were
// added; adding one twice keeps both.
class CertPool {
 public:
  CertPool() = default;

  // Adds every PEM block of type CERTIFICATE without headers whose content parses as an X.509
  // certificate; other blocks are passed over. Returns whether any certificate was added.
  bool AppendCertsFromPEM(std::string_view pem);
  // Adds one certificate in DER form; returns false, adding nothing, when it does not parse.
  bool AddCertDER(std::string_view der);
  // Adds the certificates of a bundle that the platform keeps and has checked, as
  // AppendCertsFromPEM does, but takes each block whose outline is a certificate's and whose
  // subject is a plain name (OutlineSubjectHash) as it stands: it is read whole only when a chain
  // reaches it, and one that OpenSSL cannot read then is passed over as if it were not there
  // (while Size and Certificates count it). Reading a bundle of 140 roots whole costs some 30 M
  // instructions; this, under one tenth of that.
  bool AppendBundleFromPEM(std::string_view pem);

  std::size_t Size() const { return certs_.size(); }
  bool Empty() const { return certs_.empty(); }
  // The DER form of each certificate.
  const std::vector<std::string>& Certificates() const { return certs_; }
  // Every certificate as a PEM block, in order; empty text for an empty pool.
  std::string PEM() const;

  friend bool operator==(const CertPool&, const CertPool&) = default;

 private:
  friend std::optional<std::string> VerifyServerChain(const CertPool& roots,
                                                      std::string_view chain_pem,
                                                      std::string_view name);

  std::vector<std::string> certs_;
  // OpenSSL's hash of each certificate's subject name, beside certs_: a chain is checked against
  // the few certificates whose names it can reach, found by these.
  std::vector<unsigned long> subject_hashes_;
};

// Checks a server's certificates (PEM blocks, the server's own first, then what it sent to lead
// to a root) as a TLS client does: a chain from them to a certificate of `roots` (any one of
// which is trusted as the end of a chain, as with a root), every certificate within its validity
// at this moment and allowed to play its part, keys and signatures as strong as this machine's
// OpenSSL asks of TLS, and the server's own certificate valid for serving and for `name` (a DNS
// name, where a wildcard stands for one whole label, or an IP address). Returns why the chain is
// refused; none when it is accepted.
std::optional<std::string> VerifyServerChain(const CertPool& roots,
                                             std::string_view chain_pem,
                                             std::string_view name);

// The first certificate of the pool that OpenSSL reads whole; none when none does.
std::optional<std::string_view> FirstReadable(const CertPool& pool);

// The end of validity ("2026-12-15T20:24:29Z") of the first certificate of the pool that has
// expired at `now`; none when none has.
std::optional<std::string> ExpiredAt(const CertPool& pool, std::time_t now);

// The certificates of a PEM file; an empty pool when the file cannot be read.
CertPool CertPoolFromFile(const std::string& path);

// The platform's system roots (kSystemRootsFile, read as a bundle: AppendBundleFromPEM), read by
// the first call of the process; an empty pool where the platform has none.
CertPool SystemCertPool();

}  // namespace trevalon::tlsconfig
