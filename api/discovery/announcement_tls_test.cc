#include "api/discovery/announcement_tls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "api/discovery/init.h"
#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"

namespace trevalon::api::discovery {
namespace {

using testkit::grpcserver::GrpcServer;

using testkit::grpcserver::RawMessage;

Announcement Announced(std::string net_address, std::string certificate) {
  Announcement a;
  a.ID = "handler1";
  a.NetAddress = std::move(net_address);
  a.Certificate = std::move(certificate);
  return a;
}

testkit::grpcserver::TestCertificates Certs() {
  auto certs = testkit::grpcserver::MakeTestCertificates({"localhost"}, {"127.0.0.1"});
  EXPECT_TRUE(certs.ok()) << certs.error().Text();
  return *certs;
}

TEST(AnnouncementTLS, GetTLSConfig) {
  const testkit::grpcserver::TestCertificates certs = Certs();
  tlsconfig::CertPool announced;
  ASSERT_TRUE(announced.AppendCertsFromPEM(certs.ca_pem));

  struct Row {
    const char* name;
    std::string net_address;
    std::string certificate;
    const char* error;        // nullptr: no error
    bool settings;            // settings expected (when no error)
    const char* server_name;  // of the settings
  };
  const Row rows[] = {
      {"no certificate", "a:1904", "", nullptr, false, ""},
      {"no certificate and no address", "", "", nullptr, false, ""},
      {"certificate without address",
       "",
       certs.ca_pem,
       "No address known for this component",
       false,
       ""},
      {"first of two addresses", "a:1904,b:1904", certs.ca_pem, nullptr, true, "a"},
      {"address without port", "a", certs.ca_pem, nullptr, true, ""},
      {"bracketed IPv6 host", "[::1]:1904", certs.ca_pem, nullptr, true, "::1"},
      {"unreadable certificate",
       "a:1904",
       "not a certificate",
       "Could not read component certificate",
       false,
       ""},
      {"a key is no certificate",
       "a:1904",
       certs.server_key_pem,
       "Could not read component certificate",
       false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto config = GetTLSConfig(Announced(row.net_address, row.certificate));
    if (row.error != nullptr) {
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(config.error().Text(), row.error);
      EXPECT_FALSE(config.error().Cause());
      continue;
    }
    ASSERT_TRUE(config.ok()) << config.error().Text();
    ASSERT_EQ(config->has_value(), row.settings);
    if (!row.settings) continue;
    const tlsconfig::Config& c = **config;
    EXPECT_EQ(c.server_name, row.server_name);
    ASSERT_TRUE(c.root_cas.has_value());
    EXPECT_EQ(*c.root_cas, announced);
    EXPECT_FALSE(c.insecure_skip_verify);
  }
  EXPECT_EQ(GetTLSConfig(Announced("", certs.ca_pem)).error(), ErrNoAddress());
  EXPECT_EQ(GetTLSConfig(Announced("a:1", "x")).error(), ErrUnreadableCertificate());
}

TEST(AnnouncementTLS, WithSecureReturnsTheSettingsError) {
  const testkit::grpcserver::TestCertificates certs = Certs();
  EXPECT_EQ(WithSecure(Announced("", certs.ca_pem)).error(), ErrNoAddress());
  EXPECT_EQ(WithSecure(Announced("a:1904", "junk")).error(), ErrUnreadableCertificate());

  auto option = WithSecure(Announced("a:1904,b:1904", certs.ca_pem));
  ASSERT_TRUE(option.ok());
  rpc::DialSettings settings;
  (*option)(settings);
  EXPECT_NE(settings.credentials, nullptr);
  ASSERT_EQ(settings.string_args.size(), 1u);
  EXPECT_EQ(settings.string_args[0].second, "a");

  auto fallback = WithSecure(Announced("a:1904", ""));
  ASSERT_TRUE(fallback.ok());
  rpc::DialSettings defaults;
  (*fallback)(defaults);
  EXPECT_NE(defaults.credentials, nullptr);
  EXPECT_TRUE(defaults.string_args.empty());
}

TEST(AnnouncementTLS, WithSecureDialsTheAnnouncedServer) {
  const testkit::grpcserver::TestCertificates certs = Certs();
  auto server = GrpcServer::StartTLS(certs);
  ASSERT_TRUE(server.ok()) << server.error().Text();
  auto option = WithSecure(Announced((*server)->Address(), certs.ca_pem));
  ASSERT_TRUE(option.ok());
  auto conn = rpc::Dial((*server)->Address(), {*option, rpc::WithBlock()});
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_TRUE((*conn)->Secure());
}

TEST(AnnouncementTLS, DialWithACertificateReachesTheTLSServer) {
  const testkit::grpcserver::TestCertificates certs = Certs();
  auto server = GrpcServer::StartTLS(certs);
  ASSERT_TRUE(server.ok()) << server.error().Text();
  rpc::pool::Pool pool(context::Context::Background(), {rpc::WithBlock()});

  auto conn = Dial(Announced((*server)->Address() + ",127.0.0.1:1", certs.ca_pem), &pool);
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_TRUE((*conn)->Secure());
  RawMessage req("abc"), reply;
  EXPECT_TRUE((*conn)->Invoke(context::Context::Background(), "/test.Service/Call", req, reply));
  ASSERT_EQ((*server)->Calls().size(), 1u);
  EXPECT_TRUE((*server)->Calls()[0].secure);
}

TEST(AnnouncementTLS, DialWithoutACertificateReachesTheFirstAddressInPlainText) {
  auto first = GrpcServer::StartPlain();
  auto second = GrpcServer::StartPlain();
  ASSERT_TRUE(first.ok() && second.ok());
  rpc::pool::Pool pool(context::Context::Background(), {rpc::WithBlock()});

  auto conn = Dial(Announced((*first)->Address() + "," + (*second)->Address(), ""), &pool);
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_FALSE((*conn)->Secure());
  EXPECT_EQ((*conn)->Target(), (*first)->Address());
  RawMessage req("a"), reply;
  EXPECT_TRUE((*conn)->Invoke(context::Context::Background(), "/test.Service/Call", req, reply));
  EXPECT_EQ((*first)->Calls().size(), 1u);
  EXPECT_TRUE((*second)->Calls().empty());
  EXPECT_FALSE((*first)->Calls()[0].secure);
}

TEST(AnnouncementTLS, DialWithoutAPoolUsesGlobal) {
  Init();
  auto server = GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  auto conn = Dial(Announced((*server)->Address(), ""));
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  auto pooled = rpc::pool::Global().DialInsecure((*server)->Address());
  ASSERT_TRUE(pooled.ok());
  EXPECT_EQ(*pooled, *conn);
  rpc::pool::Global().Close({(*server)->Address()});
}

TEST(AnnouncementTLS, DialReturnsTheAnnouncementsErrors) {
  const testkit::grpcserver::TestCertificates certs = Certs();
  rpc::pool::Pool pool(context::Context::Background(), {rpc::WithBlock()});
  struct Row {
    const char* name;
    std::string net_address;
    std::string certificate;
    const char* error;
  };
  const Row rows[] = {
      {"no address", "", "", "No address known for this component"},
      {"no address with certificate", "", certs.ca_pem, "No address known for this component"},
      {"unreadable certificate", "127.0.0.1:1", "junk", "Could not read component certificate"},
      {"address without port", "host", "", "address host: missing port in address"},
      {"address without port, with certificate",
       "host,b:1",
       certs.ca_pem,
       "address host: missing port in address"},
      {"local socket", "unix:///tmp/socket", "", "address unix:///tmp/socket: invalid port"},
      {"resolver scheme",
       "ipv4:127.0.0.1:1",
       "",
       "address ipv4:127.0.0.1:1: too many colons in address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto conn = Dial(Announced(row.net_address, row.certificate), &pool);
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error().Text(), row.error);
  }
}

}  // namespace
}  // namespace trevalon::api::discovery
