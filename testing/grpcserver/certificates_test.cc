/*
 * Makes certificates with the functions under test, parses the PEM text back with OpenSSL and asks
 * OpenSSL's verifier and name checks whether they hold. Each verification uses a fresh store
 * holding a single root, so the result does not depend on the roots installed on the machine.
 * Names are checked separately, because a chain that reaches its root says nothing about host
 * names or addresses.
 */
#include "testing/grpcserver/certificates.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace trevalon::testkit::grpcserver {
namespace {

// Gives an empty pointer when the text does not parse, so the tests assert on it before use. The
// BIO reads `pem` in place and is freed on return; the certificate is a separate object that the
// caller owns.
std::unique_ptr<X509, decltype(&X509_free)> ParseCert(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return {PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free};
}

// Whether `cert` verifies for TLS servers with `anchor` as the only trusted root.
bool Verifies(X509* cert, X509* anchor) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), anchor);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  // No intermediate certificates are passed, so `cert` must be signed directly by `anchor` or be
  // the anchor itself. The purpose is set after the init, which resets the context.
  X509_STORE_CTX_init(ctx.get(), store.get(), cert, nullptr);
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  // Failure can be 0 or a negative number, so only 1 counts as verified.
  return X509_verify_cert(ctx.get()) == 1;
}

TEST(MakeServerCertificate, IsSignedByItsIssuerOrIsItsOwnTrustAnchor) {
  auto ca = MakeCertificateAuthority("test CA");
  ASSERT_TRUE(ca.ok()) << ca.error().Text();
  auto issued = MakeServerCertificate("discovery", {"localhost", "127.0.0.1", "::1"}, &*ca);
  auto self = MakeServerCertificate("handler", {"localhost", "::1"}, nullptr);
  ASSERT_TRUE(issued.ok()) << issued.error().Text();
  ASSERT_TRUE(self.ok()) << self.error().Text();
  auto ca_cert = ParseCert(ca->certificate_pem);
  auto issued_cert = ParseCert(issued->certificate_pem);
  auto self_cert = ParseCert(self->certificate_pem);
  ASSERT_TRUE(ca_cert && issued_cert && self_cert);

  EXPECT_TRUE(Verifies(issued_cert.get(), ca_cert.get()));
  EXPECT_FALSE(Verifies(self_cert.get(), ca_cert.get()));
  EXPECT_TRUE(Verifies(self_cert.get(), self_cert.get()));
  EXPECT_EQ(X509_check_ip_asc(issued_cert.get(), "::1", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(issued_cert.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(self_cert.get(), "localhost", 0, 0, nullptr), 1);
  // This certificate was made for localhost and ::1 only. A mismatch gives 0 and an error a
  // negative number, hence the comparison with 1.
  EXPECT_NE(X509_check_ip_asc(self_cert.get(), "127.0.0.1", 0), 1);
}

TEST(MakeTestCertificates, ServerCertificateVerifiesAgainstTheFreshCA) {
  auto certs = MakeTestCertificates({"localhost"}, {"127.0.0.1"});
  ASSERT_TRUE(certs.ok()) << certs.error().Text();
  auto ca = ParseCert(certs->ca_pem);
  auto server = ParseCert(certs->server_cert_pem);
  ASSERT_TRUE(ca && server);
  // This PEM label is that of unencrypted PKCS#8; the older EC format says "BEGIN EC PRIVATE KEY".
  EXPECT_NE(certs->server_key_pem.find("BEGIN PRIVATE KEY"), std::string::npos);

  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), ca.get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), server.get(), nullptr);
  EXPECT_EQ(X509_verify_cert(ctx.get()), 1)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_NE(X509_check_host(server.get(), "example.com", 0, 0, nullptr), 1);

  // Each call makes a new CA: nothing is shared between runs.
  auto again = MakeTestCertificates();
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->ca_pem, certs->ca_pem);
}

}  // namespace
}  // namespace trevalon::testkit::grpcserver
