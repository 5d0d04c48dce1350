/*
 * Makes short-lived X.509 certificates and their keys for test servers, in memory and as PEM text.
 * Make does the work for both kinds: it generates a key, fills in the certificate and signs it
 * with the issuer's key or, without an issuer, with its own. The public functions choose the
 * extensions and the issuer, which travels as PEM and is parsed again before it signs.
 * MakeTestCertificates joins the two steps, first an authority and then a server certificate under
 * it. OpenSSL objects are held by owning pointers, and failures pass through OpenSSLError, which
 * also empties OpenSSL's error queue.
 */
#include "testing/grpcserver/certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace trevalon::testkit::grpcserver {
namespace {

// One day, counted from the moment of making; with the hour before it, a certificate is valid for
// 25 hours in all.
constexpr long kValiditySeconds = 24L * 60 * 60;

// The free function is part of the type, so the deleter has no state and a pointer cannot be
// paired with the wrong function at run time.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Reports the oldest queued OpenSSL error, usually the nearest to the cause. With an empty queue
// the text ends after the description, as in "test certificates: could not make key".
Error OpenSSLError(std::string_view what) {
  std::string text = "test certificates: ";
  text.append(what);
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text.append(": ").append(buf);
  }
  // Drops the remaining entries, which would otherwise turn up in the message of a later,
  // unrelated failure.
  ERR_clear_error();
  return Error::New(std::move(text));
}

Result<std::string> BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no terminating null. The text is
  // therefore copied by length, while the caller still holds the BIO.
  long n = BIO_get_mem_data(bio, &data);
  if (n < 0) return OpenSSLError("could not read PEM text");
  return std::string(data, static_cast<std::size_t>(n));
}

Result<std::string> KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher and passphrase leave the key unencrypted, so it can be read back without a
  // password.
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return OpenSSLError("could not write private key");
  }
  return BioText(bio.get());
}

Result<std::string> CertificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
    return OpenSSLError("could not write certificate");
  }
  return BioText(bio.get());
}

// Subject alternative names in OpenSSL's configuration syntax ("DNS:localhost,IP:127.0.0.1").
std::string AltNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    unsigned char buf[16];
    bool ip =
        inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
    if (!out.empty()) out.push_back(',');
    out.append(ip ? "IP:" : "DNS:").append(name);
  }
  return out;
}

Error AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  // X509_add_ext stores a copy, so the extension made here is still freed by its pointer. The
  // position -1 appends it.
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str()));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
    return OpenSSLError("could not add certificate extension " + value);
  }
  return {};
}

struct Extension {
  int nid;
  std::string value;
};

// Makes a certificate for a new key; `issuer_key` and `issuer_cert` null mean self-signed.
Result<KeyAndCertificate> Make(std::string_view common_name,
                               const std::vector<Extension>& extensions,
                               EVP_PKEY* issuer_key,
                               X509* issuer_cert) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return OpenSSLError("could not make key");
  X509Ptr cert(X509_new());
  if (!cert) return OpenSSLError("could not make certificate");

  unsigned char serial[16];
  // A random serial number keeps certificates of one issuer apart without a counter shared between
  // calls.
  if (RAND_bytes(serial, sizeof serial) != 1) return OpenSSLError("could not make serial number");
  serial[0] &= 0x7F;  // a positive number
  std::unique_ptr<BIGNUM, Deleter<BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  if (!bn || BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return OpenSSLError("could not set serial number");
  }
  X509_set_version(cert.get(), X509_VERSION_3);
  // An hour of slack before now covers clocks that differ a little between processes.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  // The name belongs to the certificate and is edited in place, so it must not be freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  // A string_view need not end in a null, but the length -1 below makes OpenSSL look for one,
  // hence the copy.
  std::string cn(common_name);
  if (X509_NAME_add_entry_by_txt(name,
                                 "O",
                                 MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("trevalon tests"),
                                 -1,
                                 -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name,
                                 "CN",
                                 MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(cn.c_str()),
                                 -1,
                                 -1,
                                 0) != 1) {
    return OpenSSLError("could not set subject");
  }
  // Without an issuer the certificate acts as its own. Its subject must already be set here,
  // because the next step copies the signer's subject into the issuer field.
  X509* signer_cert = issuer_cert != nullptr ? issuer_cert : cert.get();
  EVP_PKEY* signer_key = issuer_key != nullptr ? issuer_key : key.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer_cert)) != 1 ||
      X509_set_pubkey(cert.get(), key.get()) != 1) {
    return OpenSSLError("could not set issuer");
  }

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extension code whose keys to use. The public key has to be in place by
  // now, since the subject key identifier is a hash of it.
  X509V3_set_ctx(&ctx, signer_cert, cert.get(), nullptr, nullptr, 0);
  for (const auto& ext : extensions) {
    TREVALON_RETURN_IF_ERROR(AddExtension(cert.get(), &ctx, ext.nid, ext.value));
  }
  // Comes before the authority key identifier, which copies the signer's subject key identifier.
  // For a self-signed certificate that is this very extension, and "keyid:always" makes its
  // absence an error.
  TREVALON_RETURN_IF_ERROR(AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash"));
  TREVALON_RETURN_IF_ERROR(
      AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always"));
  // Signing comes last because the signature covers all the fields and extensions; a later change
  // would make it invalid. X509_sign returns the signature's length, so failure is 0 and success
  // is not 1.
  if (X509_sign(cert.get(), signer_key, EVP_sha256()) == 0) {
    return OpenSSLError("could not sign certificate");
  }

  TREVALON_ASSIGN_OR_RETURN(auto key_pem, KeyPem(key.get()));
  TREVALON_ASSIGN_OR_RETURN(auto cert_pem, CertificatePem(cert.get()));
  return KeyAndCertificate{std::move(key_pem), std::move(cert_pem)};
}

Result<KeyPtr> ReadKey(const std::string& pem) {
  // The BIO reads straight from the string without copying it, so the string has to outlive the
  // BIO.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // A failed BIO gives a null key too, so the one check below covers both failures.
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return OpenSSLError("could not read issuer key");
  return key;
}

Result<X509Ptr> ReadCertificate(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return OpenSSLError("could not read issuer certificate");
  return cert;
}

}  // namespace

Result<KeyAndCertificate> MakeCertificateAuthority(std::string_view common_name) {
  // With null issuers the authority signs itself; keyCertSign is what allows it to sign server
  // certificates.
  return Make(common_name,
              {{NID_basic_constraints, "critical,CA:TRUE"},
               {NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature"}},
              nullptr,
              nullptr);
}

Result<KeyAndCertificate> MakeServerCertificate(std::string_view common_name,
                                                const std::vector<std::string>& names,
                                                const KeyAndCertificate* issuer) {
  std::vector<Extension> extensions;
  if (issuer == nullptr) {
    // A self-signed certificate is announced as its holder's only trust anchor, so it is also
    // allowed to act as its own issuer.
    extensions.push_back({NID_basic_constraints, "critical,CA:TRUE"});
    extensions.push_back({NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign"});
  } else {
    extensions.push_back({NID_basic_constraints, "critical,CA:FALSE"});
    extensions.push_back({NID_key_usage, "critical,digitalSignature,keyEncipherment"});
  }
  extensions.push_back({NID_ext_key_usage, "serverAuth"});
  // Clients compare the host they dialled with these names. With none given the extension is left
  // out, since an empty value could not be parsed.
  if (!names.empty()) extensions.push_back({NID_subject_alt_name, AltNames(names)});
  if (issuer == nullptr) return Make(common_name, extensions, nullptr, nullptr);

  // The parsed key and certificate stay owned here, and Make only borrows them for the call.
  TREVALON_ASSIGN_OR_RETURN(auto key, ReadKey(issuer->key_pem));
  TREVALON_ASSIGN_OR_RETURN(auto cert, ReadCertificate(issuer->certificate_pem));
  return Make(common_name, extensions, key.get(), cert.get());
}

Result<TestCertificates> MakeTestCertificates(const std::vector<std::string>& dns_names,
                                              const std::vector<std::string>& ip_addresses) {
  TREVALON_ASSIGN_OR_RETURN(auto ca, MakeCertificateAuthority("trevalon test CA"));
  std::vector<std::string> names = dns_names;
  names.insert(names.end(), ip_addresses.begin(), ip_addresses.end());
  const std::string common_name = dns_names.empty() ? "server" : dns_names.front();
  TREVALON_ASSIGN_OR_RETURN(auto server, MakeServerCertificate(common_name, names, &ca));
  // The authority's private key is not handed out, so a caller cannot issue further certificates
  // under this authority.
  return TestCertificates{.ca_pem = std::move(ca.certificate_pem),
                          .server_cert_pem = std::move(server.certificate_pem),
                          .server_key_pem = std::move(server.key_pem)};
}

}  // namespace trevalon::testkit::grpcserver
