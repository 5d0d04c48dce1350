#include "testing/grpcserver/certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace trevalon::testkit {
namespace {

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

Error OpenSSLError(const char* what) {
  char buf[256] = {};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  return Error::New(std::string(what) + ": " + buf);
}

Owned<EVP_PKEY> NewKey() {
  return Owned<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

Error AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) return OpenSSLError("X509_add_ext");
  return Error();
}

// A certificate for `key` named `cn`, signed by `issuer_key` (itself when `issuer` is null).
Result<Owned<X509>> NewCertificate(EVP_PKEY* key, const std::string& cn, X509* issuer,
                                   EVP_PKEY* issuer_key,
                                   const std::vector<std::pair<int, std::string>>& extensions) {
  Owned<X509> cert(X509_new());
  if (!cert) return OpenSSLError("X509_new");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return OpenSSLError("RAND_bytes");
  serial[0] &= 0x7f;
  Owned<BIGNUM> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()))) {
    return OpenSSLError("serial number");
  }
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("trevalon tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (X509_set_pubkey(cert.get(), key) != 1) return OpenSSLError("X509_set_pubkey");
  for (const auto& [nid, value] : extensions) {
    if (auto err = AddExtension(cert.get(), signer, nid, value); err) return err;
  }
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return OpenSSLError("X509_sign");
  return cert;
}

template <class Write>
Result<std::string> ToPem(Write write) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) return OpenSSLError("PEM write");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

Result<TestCertificates> MakeTestCertificates(const std::vector<std::string>& dns_names,
                                              const std::vector<std::string>& ip_addresses) {
  auto ca_key = NewKey();
  auto server_key = NewKey();
  if (!ca_key || !server_key) return OpenSSLError("EVP_PKEY_Q_keygen");

  auto ca = NewCertificate(ca_key.get(), "trevalon test CA", nullptr, ca_key.get(),
                           {{NID_basic_constraints, "critical,CA:TRUE"},
                            {NID_key_usage, "critical,keyCertSign,cRLSign"},
                            {NID_subject_key_identifier, "hash"}});
  if (!ca.ok()) return ca.error();

  std::string san;
  for (const auto& d : dns_names) san += (san.empty() ? "DNS:" : ",DNS:") + d;
  for (const auto& ip : ip_addresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
  std::vector<std::pair<int, std::string>> exts = {
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_authority_key_identifier, "keyid"}};
  if (!san.empty()) exts.emplace_back(NID_subject_alt_name, san);
  const std::string cn = dns_names.empty() ? "server" : dns_names.front();
  auto server = NewCertificate(server_key.get(), cn, ca->get(), ca_key.get(), exts);
  if (!server.ok()) return server.error();

  TestCertificates out;
  auto ca_pem = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, ca->get()); });
  auto cert_pem = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, server->get()); });
  auto key_pem = ToPem([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  if (!ca_pem.ok()) return ca_pem.error();
  if (!cert_pem.ok()) return cert_pem.error();
  if (!key_pem.ok()) return key_pem.error();
  out.ca_pem = std::move(ca_pem).value();
  out.server_cert_pem = std::move(cert_pem).value();
  out.server_key_pem = std::move(key_pem).value();
  return out;
}

}  // namespace trevalon::testkit
