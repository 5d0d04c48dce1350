#include "shared-utils/tlsconfig/cert_pool.h"

#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <optional>

#include "shared-utils/tlsconfig/cert_outline.h"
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

// Whether a certificate is read with its public key decoded, as checking a chain needs, or
// without, which is enough to hold it in a pool.
enum class Key { kSkipped, kDecoded };

// The certificate of a DER text that OpenSSL reads whole, without bytes left over; null otherwise.
X509Ptr ReadCertificate(std::string_view der, Key key = Key::kSkipped) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* p = start;
  OSSL_LIB_CTX* const ctx = key == Key::kSkipped ? KeylessContext() : nullptr;
  X509* cert = ctx != nullptr ? X509_new_ex(ctx, nullptr) : nullptr;
  // d2i_X509 frees the certificate it was handed when reading fails.
  X509Ptr read(d2i_X509(cert != nullptr ? &cert : nullptr, &p, static_cast<long>(der.size())),
               X509_free);
  if (read != nullptr && p != start + der.size()) read.reset();
  return read;
}

// OpenSSL's hash of a name's canonical form: names that OpenSSL takes as equal hash alike.
unsigned long NameHash(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  // Without the hash every name hashes alike, which makes every certificate a candidate.
  return ok == 1 ? hash : 0;
}

// The security level that this machine's OpenSSL sets for a TLS client (from its configuration),
// which sets how strong a chain's keys and signatures must be.
int ClientSecurityLevel() {
  static const int level = [] {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    const int l = ctx != nullptr ? SSL_CTX_get_security_level(ctx) : 1;
    SSL_CTX_free(ctx);
    return l;
  }();
  return level;
}

// Hands the content of every certificate block without headers to `add`; returns whether `add`
// took any.
template <typename Add>
bool AppendBlocks(std::string_view pem, Add add) {
  bool added = false;
  while (std::optional<PemBlock> block = NextPemBlock(pem)) {
    if (block->type != "CERTIFICATE" || !block->headers.empty()) continue;
    if (add(block->bytes)) added = true;
  }
  return added;
}

// The whole content of a file; none when it cannot be read.
std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return text;
}

// The text of a refusal: what OpenSSL's TLS says of a failed check, and the reason.
std::string Refused(std::string_view reason) {
  return "certificate verify failed: " + std::string(reason);
}

}  // namespace

bool CertPool::AppendCertsFromPEM(std::string_view pem) {
  return AppendBlocks(pem, [this](std::string& der) { return AddCertDER(der); });
}

bool CertPool::AppendBundleFromPEM(std::string_view pem) {
  return AppendBlocks(pem, [this](std::string& der) {
    const std::optional<unsigned long> hash = OutlineSubjectHash(der);
    if (!hash) return AddCertDER(der);
    certs_.push_back(std::move(der));
    subject_hashes_.push_back(*hash);
    return true;
  });
}

bool CertPool::AddCertDER(std::string_view der) {
  const X509Ptr cert = ReadCertificate(der);
  if (cert == nullptr) return false;
  certs_.emplace_back(der);
  subject_hashes_.push_back(NameHash(X509_get_subject_name(cert.get())));
  return true;
}

std::string CertPool::PEM() const {
  std::string out;
  for (const std::string& der : certs_) out += EncodePem("CERTIFICATE", der);
  return out;
}

std::optional<std::string> VerifyServerChain(const CertPool& roots,
                                             std::string_view chain_pem,
                                             std::string_view name) {
  std::vector<X509Ptr> chain;
  while (std::optional<PemBlock> block = NextPemBlock(chain_pem)) {
    if (block->type != "CERTIFICATE") continue;
    X509Ptr cert = ReadCertificate(block->bytes, Key::kDecoded);
    if (cert == nullptr) return Refused("malformed certificate");
    chain.push_back(std::move(cert));
  }
  if (chain.empty()) return Refused("no certificate from the server");
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty()) return Refused("no name to check the certificate against");

  // OpenSSL builds a chain by looking certificates up by subject name: the names of the chain's
  // own certificates and of their issuers, then the issuers of every trusted certificate found.
  // A store of the pool's certificates with those names therefore builds the chain that the
  // whole pool would, and only those certificates need their keys decoded.
  std::vector<unsigned long> wanted;
  for (const X509Ptr& cert : chain) {
    wanted.push_back(NameHash(X509_get_subject_name(cert.get())));
    wanted.push_back(NameHash(X509_get_issuer_name(cert.get())));
  }
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (store == nullptr) return Refused("out of memory");
  std::vector<bool> taken(roots.certs_.size(), false);
  for (std::size_t w = 0; w < wanted.size(); ++w) {
    for (std::size_t i = 0; i < roots.certs_.size(); ++i) {
      if (taken[i] || roots.subject_hashes_[i] != wanted[w]) continue;
      taken[i] = true;
      const X509Ptr root = ReadCertificate(roots.certs_[i], Key::kDecoded);
      if (root == nullptr || X509_STORE_add_cert(store.get(), root.get()) != 1) continue;
      wanted.push_back(NameHash(X509_get_issuer_name(root.get())));
    }
  }
  // Any trusted certificate ends a chain, and the store is searched before what the server sent.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);

  // The stack does not own the certificates: `chain` does.
  const auto free_stack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
  std::unique_ptr<STACK_OF(X509), decltype(free_stack)> sent(sk_X509_new_null(), free_stack);
  if (sent == nullptr) return Refused("out of memory");
  for (std::size_t i = 1; i < chain.size(); ++i) sk_X509_push(sent.get(), chain[i].get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  if (ctx == nullptr ||
      X509_STORE_CTX_init(ctx.get(), store.get(), chain[0].get(), sent.get()) != 1) {
    return Refused("out of memory");
  }
  // As a TLS client checks a server: the server purpose, the client's security level, the name.
  X509_STORE_CTX_set_default(ctx.get(), "ssl_server");
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_auth_level(param, ClientSecurityLevel());
  const std::string host(name);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host.data(), host.size()) != 1) {
      return Refused("hostname mismatch");
    }
  }
  if (X509_verify_cert(ctx.get()) == 1) return std::nullopt;
  return Refused(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
}

std::optional<std::string_view> FirstReadable(const CertPool& pool) {
  for (const std::string& der : pool.Certificates()) {
    if (ReadCertificate(der) != nullptr) return der;
  }
  return std::nullopt;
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
  if (const std::optional<std::string> text = ReadText(path)) pool.AppendCertsFromPEM(*text);
  return pool;
}

CertPool SystemCertPool() {
  // Read by the first call only: every TLS configuration of a run trusts the same bundle.
  static const CertPool system = [] {
    CertPool pool;
    if (const auto text = ReadText(std::string(kSystemRootsFile))) pool.AppendBundleFromPEM(*text);
    return pool;
  }();
  return system;
}

}  // namespace trevalon::tlsconfig
