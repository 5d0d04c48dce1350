// The TLS settings of a client: which roots it trusts, which name the server must prove, and
// whether the server's certificate is checked at all.
#pragma once

#include <optional>
#include <string>

#include "shared-utils/tlsconfig/cert_pool.h"

namespace trevalon::tlsconfig {

struct Config {
  // The trusted roots; absent: the platform's system roots.
  std::optional<CertPool> root_cas;
  // The name that the server's certificate must carry; empty: the host of the dialled target.
  std::string server_name;
  // Accepts any server certificate: the connection is encrypted but the server is not verified.
  bool insecure_skip_verify = false;

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace trevalon::tlsconfig
