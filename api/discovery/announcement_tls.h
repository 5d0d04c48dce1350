// The TLS settings that an announced component's certificate and addresses yield, and the dialing
// of an announced component through a connection pool.
#pragma once

#include <optional>

#include "api/discovery/announcement.h"
#include "shared-utils/grpc/conn.h"
#include "shared-utils/grpc/pool/pool.h"
#include "shared-utils/tlsconfig/tlsconfig.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// "No address known for this component": a certificate, or a dial, without an address.
const Error& ErrNoAddress();
// "Could not read component certificate": the announced certificate holds no usable certificate.
const Error& ErrUnreadableCertificate();

// The settings for the announced component: its certificates as the only trusted roots and the
// host of the first address of NetAddress as the server name (empty when that address has no
// port). No settings and no error without a certificate; otherwise ErrNoAddress() or
// ErrUnreadableCertificate().
[[nodiscard]] Result<std::optional<tlsconfig::Config>> GetTLSConfig(const Announcement& a);

// The first address of NetAddress, the one that is dialled.
[[nodiscard]] rpc::HostPort FirstAddress(const Announcement& a);

// The dial option for TLS with those settings; without a certificate, TLS with the platform's
// system roots and the dialled host. Fails with the errors of GetTLSConfig.
[[nodiscard]] Result<rpc::DialOption> WithSecure(const Announcement& a);
// As above, with the announcement's FirstAddress already split.
[[nodiscard]] Result<rpc::DialOption> WithSecure(const Announcement& a, const rpc::HostPort& first);

// The connection to the first address of NetAddress through `pool` (Global when null): over TLS
// with the announced certificate, in plain text when none was announced. The address must be
// "host:port". Fails with ErrNoAddress(), the address's error, the errors of GetTLSConfig, or the
// pool's.
[[nodiscard]] Result<rpc::ConnPtr> Dial(const Announcement& a, rpc::pool::Pool* pool = nullptr);

}  // namespace trevalon::api::discovery
