// The pool package's process-wide state: the default dial options, Global and RootCAs.
#include <grpc/grpc.h>

#include "shared-utils/grpc/callmetrics/callmetrics.h"
#include "shared-utils/grpc/pool/pool.h"
#include "shared-utils/grpc/restartstream/restartstream.h"
#include "shared-utils/grpc/rpcerror/rpcerror.h"
#include "shared-utils/grpc/rpclog/rpclog.h"
#include "shared-utils/roots/roots.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::rpc::pool {
namespace {

struct State {
  rpc::DialOptions default_dial_options;
  Pool* global = nullptr;  // made once, never closed or freed
  std::mutex roots_mu;
  // Set by SetRootCAs; until then the built-in roots once Init has run, and none before.
  std::shared_ptr<const tlsconfig::CertPool> root_cas;
  bool builtin_roots = false;
};

State& TheState() {
  static State state;
  return state;
}

// Outermost first: a unary call is logged with grpc's own error, then converted to an error kind,
// and the counters see the converted result; a stream is opened, and reopened, by the restarter.
rpc::DialOptions BuildDefaultDialOptions() {
  return {
      rpc::WithChainUnaryInterceptor({
          rpc::callmetrics::UnaryClientInterceptor(),
          rpc::rpcerror::UnaryClientInterceptor(errors::FromGRPCError),
          rpc::rpclog::UnaryClientInterceptor(),
      }),
      rpc::WithChainStreamInterceptor({
          rpc::callmetrics::StreamClientInterceptor(),
          rpc::rpcerror::StreamClientInterceptor(errors::FromGRPCError),
          rpc::restartstream::Interceptor(rpc::restartstream::DefaultSettings),
          rpc::rpclog::StreamClientInterceptor(),
      }),
      WithKeepAlive(),
      rpc::WithBlock(),
  };
}

}  // namespace

void Init() {
  static Startup startup;
  startup.Run("shared-utils/grpc/pool", [] {
    rpc::rpclog::Init();
    rpc::restartstream::Init();
    errors::Init();
    State& s = TheState();
    s.default_dial_options = BuildDefaultDialOptions();
    s.global = new Pool(context::Context::Background(), s.default_dial_options);
    // The built-in roots are parsed by the first secure dial that needs them, not here.
    std::lock_guard lock(s.roots_mu);
    s.root_cas = nullptr;
    s.builtin_roots = true;
  });
}

const rpc::DialOptions& DefaultDialOptions() { return TheState().default_dial_options; }

Pool& Global() {
  Pool* global = TheState().global;
  if (global == nullptr) Panic("pool: Global used before the package start-up");
  return *global;
}

tlsconfig::CertPool RootCAs() {
  State& s = TheState();
  std::lock_guard lock(s.roots_mu);
  if (s.root_cas) return *s.root_cas;
  if (s.builtin_roots) return roots::MozillaRootCAs();
  return tlsconfig::CertPool();
}

void SetRootCAs(tlsconfig::CertPool roots) {
  auto next = std::make_shared<const tlsconfig::CertPool>(std::move(roots));
  State& s = TheState();
  std::lock_guard lock(s.roots_mu);
  s.root_cas = std::move(next);
}

rpc::DialOption WithKeepAlive() {
  // grpc++ has no replaceable TCP dialer, so the keep-alive is the transport's own HTTP/2 ping.
  // grpc sends at most two pings between data frames, which servers' ping policies accept.
  return [](rpc::DialSettings& s) { s.int_args.emplace_back(GRPC_ARG_KEEPALIVE_TIME_MS, 10000); };
}

rpc::DialOption WithTransportCredentials(const tlsconfig::GrpcCredentials& creds) {
  return [creds](rpc::DialSettings& s) {
    s.credentials = creds.channel;
    if (!creds.server_name.empty()) {
      s.string_args.emplace_back(GRPC_SSL_TARGET_NAME_OVERRIDE_ARG, creds.server_name);
    }
  };
}

}  // namespace trevalon::rpc::pool
