#include "shared-utils/tlsconfig/tlsconfig.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shared-utils/tlsconfig/cert_outline.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/grpc_credentials.h"
#include "shared-utils/tlsconfig/pem.h"

namespace trevalon::tlsconfig {
namespace {

// Certificates made at test time: CAs, and server certificates that they sign (by default for
// 127.0.0.1 and "server.test").
struct KeyPair {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};

  std::string CertPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert.get());
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
  }
  std::string KeyPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
  }
};

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// What a made certificate is: a CA's (a root when it has no issuer) or a server's, valid over
// [now + from, now + to] seconds, a server's for `names` and the extended usage `usage`.
struct CertSpec {
  bool ca = false;
  const char* names = "DNS:server.test,IP:127.0.0.1";
  const char* usage = "serverAuth";
  long from = -3600;
  long to = 86400;
  unsigned rsa_bits = 0;  // an RSA key of this size instead of a P-256 one
};

KeyPair MakeCertAs(const char* common_name,
                   const KeyPair* issuer,
                   long serial,
                   const CertSpec& spec) {
  KeyPair out;
  out.key.reset(spec.rsa_bits != 0 ? EVP_RSA_gen(spec.rsa_bits) : EVP_EC_gen("P-256"));
  out.cert.reset(X509_new());
  X509* cert = out.cert.get();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), spec.from);
  X509_gmtime_adj(X509_getm_notAfter(cert), spec.to);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* issuer_cert = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  X509_set_pubkey(cert, out.key.get());
  if (spec.ca) {
    AddExtension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, issuer_cert, NID_subject_alt_name, spec.names);
    AddExtension(cert, issuer_cert, NID_ext_key_usage, spec.usage);
  }
  X509_sign(cert, issuer ? issuer->key.get() : out.key.get(), EVP_sha256());
  return out;
}

// A root CA without an issuer, a server's certificate for `names` with one.
KeyPair MakeCert(const char* common_name,
                 const KeyPair* issuer,
                 long serial,
                 const char* names = "DNS:server.test,IP:127.0.0.1") {
  return MakeCertAs(common_name, issuer, serial, {.ca = issuer == nullptr, .names = names});
}

std::string Der(const KeyPair& pair) {
  unsigned char* der = nullptr;
  int n = i2d_X509(pair.cert.get(), &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

TEST(CertPool, AddsOnlyHeaderlessCertificateBlocksThatParse) {
  KeyPair a = MakeCert("a", nullptr, 1);
  KeyPair b = MakeCert("b", nullptr, 2);
  std::string with_header = a.CertPem();
  with_header.insert(with_header.find('\n') + 1, "Comment: x\n\n");
  std::string text = "# bundle\n" + a.CertPem() + with_header + a.KeyPem() +
                     EncodePem("CERTIFICATE", "not a certificate") +
                     EncodePem("CERTIFICATE", Der(b) + "trailing") + b.CertPem();

  CertPool pool;
  EXPECT_TRUE(pool.AppendCertsFromPEM(text));
  ASSERT_EQ(pool.Size(), 2u);
  EXPECT_EQ(pool.Certificates()[0], Der(a));
  EXPECT_EQ(pool.Certificates()[1], Der(b));
  EXPECT_EQ(pool.PEM(), a.CertPem() + b.CertPem());

  CertPool none;
  EXPECT_FALSE(none.AppendCertsFromPEM(a.KeyPem() + with_header + "junk"));
  EXPECT_TRUE(none.Empty());
}

// The pool reads certificates without decoding their keys; it must still take exactly the byte
// strings that OpenSSL's ordinary reading takes whole, which is what gRPC reads the roots with.
TEST(CertPool, TakesExactlyWhatOpenSSLReads) {
  const std::string der = Der(MakeCert("a", nullptr, 1));
  const auto openssl_reads = [](const std::string& bytes) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* p = start;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    X509_free(cert);
    return cert != nullptr && p == start + bytes.size();
  };
  int taken = 0;
  for (std::size_t i = 0; i < der.size(); ++i) {
    for (const char value : {'\x00', '\xff', '\x30'}) {
      std::string changed = der;
      changed[i] = value;
      CertPool pool;
      const bool took = pool.AddCertDER(changed);
      EXPECT_EQ(took, openssl_reads(changed)) << "byte " << i << " set to " << int{value};
      taken += took ? 1 : 0;
    }
  }
  // Most changes inside the signature and the key's bits still read; the table is not one-sided.
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, static_cast<int>(3 * der.size()));
}

TEST(CertPool, CopiesAreIndependent) {
  KeyPair a = MakeCert("a", nullptr, 1);
  CertPool first;
  ASSERT_TRUE(first.AppendCertsFromPEM(a.CertPem()));
  CertPool second = first;
  EXPECT_EQ(first, second);
  ASSERT_TRUE(second.AppendCertsFromPEM(a.CertPem()));
  EXPECT_EQ(first.Size(), 1u);
  EXPECT_EQ(second.Size(), 2u);
  EXPECT_FALSE(first == second);
}

TEST(CertPool, FromFileIsEmptyWhenTheFileCannotBeRead) {
  EXPECT_TRUE(CertPoolFromFile("/nonexistent/ca.pem").Empty());
  KeyPair a = MakeCert("a", nullptr, 1);
  std::string path = ::testing::TempDir() + "/tlsconfig_ca_" + std::to_string(getpid()) + ".pem";
  {
    std::ofstream out(path, std::ios::binary);
    out << a.CertPem();
  }
  CertPool pool = CertPoolFromFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(pool.Size(), 1u);
  EXPECT_EQ(pool.Certificates()[0], Der(a));
}

TEST(CertPool, SystemPoolHoldsThePlatformRoots) {
  std::ifstream probe{std::string(kSystemRootsFile)};
  if (!probe) GTEST_SKIP() << "no system roots on this machine";
  EXPECT_GT(SystemCertPool().Size(), 0u);
}

TEST(CertPool, SystemPoolIsHandedOutAsACopy) {
  CertPool added = SystemCertPool();
  const std::size_t before = added.Size();
  ASSERT_TRUE(added.AppendCertsFromPEM(MakeCert("extra", nullptr, 1).CertPem()));
  EXPECT_EQ(SystemCertPool().Size(), before);
}

// One attribute of a made subject name: its type, its string type and its bytes; `joined` puts it
// in the part of the attribute before it.
struct Attribute {
  const char* field;
  int type;
  std::string value;
  bool joined = false;
};

// A self-signed certificate whose subject holds these attributes, in DER form, and OpenSSL's hash
// of that subject.
std::pair<std::string, unsigned long> CertWithSubject(const std::vector<Attribute>& subject) {
  KeyPair pair = MakeCert("placeholder", nullptr, 1);
  X509_NAME* name = X509_NAME_new();
  for (const Attribute& a : subject) {
    X509_NAME_add_entry_by_txt(name,
                               a.field,
                               a.type,
                               reinterpret_cast<const unsigned char*>(a.value.data()),
                               static_cast<int>(a.value.size()),
                               -1,
                               a.joined ? -1 : 0);
  }
  X509_set_subject_name(pair.cert.get(), name);
  X509_NAME_free(name);
  X509_sign(pair.cert.get(), pair.key.get(), EVP_sha256());
  return {Der(pair),
          X509_NAME_hash_ex(X509_get_subject_name(pair.cert.get()), nullptr, nullptr, nullptr)};
}

// A chain looks its issuers up by this hash: a different one would leave a root unfound.
TEST(CertOutline, HashesTheSubjectAsOpenSSLDoes) {
  struct Row {
    const char* name;
    std::vector<Attribute> subject;
    bool plain;  // hashed from the outline, rather than left to a whole read
  };
  const Row rows[] = {
      {"printable", {{"CN", V_ASN1_PRINTABLESTRING, "Example Root CA"}}, true},
      {"spaces and case folded",
       {{"O", V_ASN1_UTF8STRING, " \tExample\t\tTrust   SERVICES \n\v\f\r"}},
       true},
      {"several parts",
       {{"C", V_ASN1_PRINTABLESTRING, "US"},
        {"O", V_ASN1_UTF8STRING, "Example, Inc."},
        {"OU", V_ASN1_IA5STRING, "www.Example.com"},
        {"CN", V_ASN1_T61STRING, "Root  R1"},
        {"emailAddress", V_ASN1_IA5STRING, "CA@Example.COM"}},
       true},
      {"only white space", {{"CN", V_ASN1_UTF8STRING, "  \t "}}, true},
      {"long value", {{"CN", V_ASN1_UTF8STRING, std::string(300, 'X')}}, true},
      {"UTF-8",
       {{"CN", V_ASN1_UTF8STRING, " Racine \xc3\x89  \xe2\x82\xac\xf0\x9f\x94\x92 CA"}},
       true},
      {"not ASCII", {{"CN", V_ASN1_PRINTABLESTRING, "Racine \xc9"}}, false},
      {"BMPString", {{"CN", V_ASN1_BMPSTRING, std::string("\0R\0o\0o\0t", 8)}}, false},
      {"not folded", {{"serialNumber", V_ASN1_NUMERICSTRING, "0123"}}, false},
      {"two attributes in one part",
       {{"CN", V_ASN1_UTF8STRING, "Root"}, {"OU", V_ASN1_UTF8STRING, "Unit", true}},
       false},
      {"empty", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [der, openssl] = CertWithSubject(row.subject);
    const std::optional<unsigned long> hash = OutlineSubjectHash(der);
    EXPECT_EQ(hash.has_value(), row.plain);
    EXPECT_EQ(hash.value_or(openssl), openssl);
  }

  // UTF8Strings that are not UTF-8, which OpenSSL will not write, patched into a certificate.
  const std::string placeholder = CertWithSubject({{"CN", V_ASN1_UTF8STRING, "~~~~"}}).first;
  for (const std::string_view bad : {"\xc0\xaf\xc0\xaf" /* overlong */,
                                     "\xed\xa0\x80~" /* a surrogate */,
                                     "\xf4\x90\x80\x80" /* past U+10FFFF */,
                                     "\x80~~~" /* no lead byte */,
                                     "~~~\xe2" /* cut short */}) {
    std::string der = placeholder;
    der.replace(der.find("~~~~"), bad.size(), bad);
    EXPECT_EQ(OutlineSubjectHash(der), std::nullopt) << testing::PrintToString(std::string(bad));
  }

  // Every root of this machine's bundle, most of them from the outline.
  std::unique_ptr<BIO, decltype(&BIO_free)> bundle(
      BIO_new_file(std::string(kSystemRootsFile).c_str(), "r"), BIO_free);
  if (bundle == nullptr) GTEST_SKIP() << "no system roots on this machine";
  int roots = 0, plain = 0;
  while (X509* cert = PEM_read_bio_X509(bundle.get(), nullptr, nullptr, nullptr)) {
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    const std::optional<unsigned long> hash = OutlineSubjectHash(
        std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(n)));
    ++roots;
    if (hash) {
      ++plain;
      EXPECT_EQ(*hash, X509_NAME_hash_ex(X509_get_subject_name(cert), nullptr, nullptr, nullptr))
          << "root " << roots;
    }
    OPENSSL_free(der);
    X509_free(cert);
  }
  EXPECT_GT(plain, roots * 9 / 10);
}

TEST(CertOutline, RefusesWhatIsNoCertificatesOutline) {
  const std::string der = CertWithSubject({{"CN", V_ASN1_UTF8STRING, "Root"}}).first;
  ASSERT_TRUE(OutlineSubjectHash(der).has_value());
  for (std::size_t n = 0; n < der.size(); ++n) {
    EXPECT_FALSE(OutlineSubjectHash(std::string_view(der).substr(0, n)))
        << "first " << n << " bytes";
  }
  EXPECT_FALSE(OutlineSubjectHash(der + '\0'));
  std::string indefinite = der;
  indefinite[1] = '\x80';
  EXPECT_FALSE(OutlineSubjectHash(indefinite));
  EXPECT_FALSE(OutlineSubjectHash("not a certificate"));
}

// A TLS gRPC server on a free loopback port that answers every call as unimplemented: a channel
// that completes the handshake becomes ready. By default its certificate is signed by a test CA of
// its own; or it shows a given certificate, followed by the PEM text `chain`.
class TlsServer {
 public:
  explicit TlsServer(const char* names = "DNS:server.test,IP:127.0.0.1")
      : ca_(MakeCert("Test CA", nullptr, 1)) {
    Start(MakeCert("server", &ca_, 2, names), "");
  }
  TlsServer(const KeyPair& server, const std::string& chain) { Start(server, chain); }
  ~TlsServer() { server_instance_->Shutdown(); }

  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  CertPool CaPool() const {
    CertPool pool;
    pool.AppendCertsFromPEM(ca_.CertPem());
    return pool;
  }

 private:
  void Start(const KeyPair& server, const std::string& chain) {
    grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back({server.KeyPem(), server.CertPem() + chain});
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &port_);
    builder.RegisterCallbackGenericService(&service_);
    server_instance_ = builder.BuildAndStart();
  }

  KeyPair ca_;
  int port_ = 0;
  grpc::CallbackGenericService service_;
  std::unique_ptr<grpc::Server> server_instance_;
};

// Whether a channel with these credentials gets ready, rather than failing its first connection.
bool Connects(const std::string& target, const GrpcCredentials& creds) {
  grpc::ChannelArguments args;
  creds.ApplyTo(args);
  auto channel = grpc::CreateCustomChannel(target, creds.channel, args);
  auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(30);
  for (;;) {
    grpc_connectivity_state state = channel->GetState(true);
    if (state == GRPC_CHANNEL_READY) return true;
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) return false;
    if (!channel->WaitForStateChange(state, deadline)) return false;
  }
}

// A bundle's blocks are taken by their outline; one that OpenSSL cannot read whole is passed over
// when a chain reaches it, and the credentials give gRPC a certificate that it can read.
TEST(CertPool, ReadsABundleByItsOutline) {
  const KeyPair root = MakeCertAs("Root CA", nullptr, 1, {.ca = true});
  const KeyPair server = MakeCertAs("server", &root, 2, {});
  // The root with its first time made an OCTET STRING: the outline holds, a whole read fails.
  std::string broken = Der(root);
  unsigned char* time = nullptr;
  const int time_size = i2d_ASN1_TIME(X509_get0_notBefore(root.cert.get()), &time);
  const std::size_t at =
      broken.find(std::string(reinterpret_cast<char*>(time), static_cast<std::size_t>(time_size)));
  OPENSSL_free(time);
  ASSERT_NE(at, std::string::npos);
  broken[at] = '\x04';
  CertPool checked;
  ASSERT_FALSE(checked.AddCertDER(broken));

  CertPool pool;
  EXPECT_TRUE(pool.AppendBundleFromPEM(EncodePem("CERTIFICATE", broken) +
                                       EncodePem("CERTIFICATE", "not a certificate") +
                                       root.CertPem()));
  ASSERT_EQ(pool.Size(), 2u);
  EXPECT_EQ(pool.Certificates()[1], Der(root));
  EXPECT_EQ(FirstReadable(pool), Der(root));
  EXPECT_EQ(VerifyServerChain(pool, server.CertPem(), "server.test"), std::nullopt);
  TlsServer tls(server, "");
  EXPECT_TRUE(Connects(tls.Address(), NewGrpcCredentials(Config{pool, "", false})));

  CertPool unreadable;
  EXPECT_TRUE(unreadable.AppendBundleFromPEM(EncodePem("CERTIFICATE", broken)));
  EXPECT_EQ(FirstReadable(unreadable), std::nullopt);
  EXPECT_EQ(VerifyServerChain(unreadable, server.CertPem(), "server.test"),
            "certificate verify failed: unable to get local issuer certificate");
  EXPECT_FALSE(Connects(tls.Address(), NewGrpcCredentials(Config{unreadable, "", false})));
}

TEST(GrpcCredentials, VerifiesTheServerAsTheSettingsSay) {
  TlsServer server;
  TlsServer named_only("DNS:server.test");
  KeyPair other_ca = MakeCert("Other CA", nullptr, 3);
  CertPool other;
  ASSERT_TRUE(other.AppendCertsFromPEM(other_ca.CertPem()));

  struct Row {
    const char* name;
    Config config;
    std::string target;
    bool connects;
  };
  const Row rows[] = {
      {"test CA as the root", Config{server.CaPool(), "", false}, server.Address(), true},
      {"server name in the certificate",
       Config{server.CaPool(), "server.test", false},
       server.Address(),
       true},
      {"server name not in the certificate",
       Config{server.CaPool(), "other.test", false},
       server.Address(),
       false},
      {"dialled address not in the certificate",
       Config{named_only.CaPool(), "", false},
       named_only.Address(),
       false},
      {"server name instead of the dialled address",
       Config{named_only.CaPool(), "server.test", false},
       named_only.Address(),
       true},
      {"another CA", Config{other, "", false}, server.Address(), false},
      {"empty pool trusts nothing", Config{CertPool(), "", false}, server.Address(), false},
      {"system roots", Config{std::nullopt, "", false}, server.Address(), false},
      {"skip verify", Config{other, "other.test", true}, server.Address(), true},
      {"skip verify without roots", Config{CertPool(), "", true}, server.Address(), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Connects(row.target, NewGrpcCredentials(row.config)), row.connects);
  }
  EXPECT_FALSE(Connects(server.Address(), NewGrpcCredentials(nullptr)));
}

// The chain a server shows is checked as a TLS client checks it: through intermediates to a
// trusted certificate, every certificate in its time, the server's for serving and for the name.
TEST(GrpcCredentials, ChecksTheServersChain) {
  const KeyPair root = MakeCertAs("Root CA", nullptr, 1, {.ca = true});
  const KeyPair intermediate = MakeCertAs("Intermediate CA", &root, 2, {.ca = true});
  const KeyPair via_intermediate = MakeCertAs("server", &intermediate, 3, {});
  const KeyPair expired = MakeCertAs("server", &root, 4, {.from = -7200, .to = -3600});
  const KeyPair for_clients = MakeCertAs("server", &root, 5, {.usage = "clientAuth"});
  const KeyPair wildcard = MakeCertAs("server", &root, 6, {.names = "DNS:*.server.test"});
  const KeyPair top_level = MakeCertAs("server", &root, 8, {.names = "DNS:*.test"});
  const KeyPair self_signed = MakeCertAs("self", nullptr, 7, {});

  const auto pool = [](const KeyPair& trusted, bool system = false) {
    CertPool out = system ? SystemCertPool() : CertPool();
    out.AppendCertsFromPEM(trusted.CertPem());
    return out;
  };
  const std::string shown = intermediate.CertPem();
  struct Row {
    const char* name;
    const KeyPair* server;
    std::string chain;
    CertPool roots;
    std::string server_name;
    bool connects;
  };
  const Row rows[] = {
      {"through an intermediate", &via_intermediate, shown, pool(root), "", true},
      {"among the system roots", &via_intermediate, shown, pool(root, true), "", true},
      {"intermediate not shown", &via_intermediate, "", pool(root), "", false},
      {"intermediate as the trusted one", &via_intermediate, shown, pool(intermediate), "", true},
      {"expired", &expired, "", pool(root), "", false},
      {"for clients only", &for_clients, "", pool(root), "", false},
      {"wildcard", &wildcard, "", pool(root), "a.server.test", true},
      {"wildcard one level only", &wildcard, "", pool(root), "b.a.server.test", false},
      {"wildcard not the name itself", &wildcard, "", pool(root), "server.test", false},
      {"wildcard over a top-level name", &top_level, "", pool(root), "server.test", false},
      {"self-signed and trusted", &self_signed, "", pool(self_signed), "", true},
  };
  // A pool of one certificate is checked by gRPC in the handshake, a larger one by the pool's
  // verifier: both answer alike.
  const KeyPair unrelated = MakeCertAs("Unrelated CA", nullptr, 10, {.ca = true});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TlsServer server(*row.server, row.chain);
    CertPool larger = row.roots;
    larger.AppendCertsFromPEM(unrelated.CertPem());
    for (const CertPool& roots : {row.roots, larger}) {
      SCOPED_TRACE(roots.Size());
      EXPECT_EQ(
          Connects(server.Address(), NewGrpcCredentials(Config{roots, row.server_name, false})),
          row.connects);
    }
  }

  // The check itself, and the reasons it gives.
  const std::string chain = via_intermediate.CertPem() + shown;
  EXPECT_EQ(VerifyServerChain(pool(root), chain, "server.test"), std::nullopt);
  EXPECT_EQ(VerifyServerChain(pool(root), chain, "127.0.0.1"), std::nullopt);
  EXPECT_EQ(VerifyServerChain(pool(root), chain, "other.test"),
            "certificate verify failed: hostname mismatch");
  EXPECT_EQ(VerifyServerChain(pool(root), chain, "127.0.0.2"),
            "certificate verify failed: IP address mismatch");
  EXPECT_EQ(VerifyServerChain(pool(self_signed), chain, "server.test"),
            "certificate verify failed: unable to get local issuer certificate");
  EXPECT_EQ(VerifyServerChain(pool(root), expired.CertPem(), "server.test"),
            "certificate verify failed: certificate has expired");
  EXPECT_EQ(VerifyServerChain(pool(root), "", "server.test"),
            "certificate verify failed: no certificate from the server");
  EXPECT_EQ(VerifyServerChain(pool(root), chain, ""),
            "certificate verify failed: no name to check the certificate against");

  // Keys as strong as this machine's TLS asks (Debian's configuration: 112 bits, RSA of 2048).
  const KeyPair weak = MakeCertAs("server", &root, 9, {.rsa_bits = 1024});
  SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
  const bool refuses_weak = SSL_CTX_get_security_level(tls) >= 2;
  SSL_CTX_free(tls);
  EXPECT_EQ(VerifyServerChain(pool(root), weak.CertPem(), "server.test").has_value(), refuses_weak);
}

TEST(GrpcCredentials, CarriesTheServerName) {
  Config config;
  config.server_name = "a";
  EXPECT_EQ(NewGrpcCredentials(config).server_name, "a");
  EXPECT_EQ(NewGrpcCredentials(nullptr).server_name, "");
}

}  // namespace
}  // namespace trevalon::tlsconfig
