// The debug line of one handler call as the command writes it: the RPC logger's interceptor around
// a call that returns at once, through the command's console (the secret filter, the console
// handler in blocks) to a stream that discards what it gets.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "api/protobuf/empty.h"
#include "main/console.h"
#include "shared-utils/grpc/conn.h"
#include "shared-utils/grpc/rpclog/rpclog.h"
#include "shared-utils/handlers/cli/handler.h"
#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/leveled.h"

namespace trevalon {
namespace {

class Discard final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* /*s*/, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_HandlerCallLine(benchmark::State& state) {
  Discard discard;
  std::ostream out(&discard);
  auto filter = std::make_shared<main::SecretFilter>(std::make_shared<handlers::cli::Handler>(
      out, state.range(0) != 0, handlers::cli::Flushing::kBlocks));
  filter->Hide({"bench-source-key-0123456789", "bench-target-key-0123456789"});
  const log::Logger logger = log::consolelog::Wrap(
      std::make_shared<log::LeveledLogger>(filter, log::consolelog::kDebugLevel));
  const rpc::UnaryInterceptor intercept = rpc::rpclog::UnaryClientInterceptor(logger);

  auto conn = rpc::Dial("127.0.0.1:1", {rpc::WithInsecure()});
  if (!conn.ok()) {
    state.SkipWithError("dial failed");
    return;
  }
  const context::Context ctx =
      context::Context()
          .WithOutgoingMetadata(context::Metadata{{"key", "bench-source-key-0123456789"},
                                                  {"service-name", "device-trevalon"},
                                                  {"service-version", "2.0.0"}})
          .WithTimeout(std::chrono::seconds(10))
          .first;
  const rpc::UnaryInvoker done = [](const context::Context&,
                                    std::string_view,
                                    rpc::ConstMessageRef,
                                    rpc::MessageRef,
                                    rpc::Conn&,
                                    const rpc::CallOptions&) { return Error(); };
  api::protobuf::Empty req, reply;
  for (auto _ : state) {
    Error err = intercept(ctx,
                          "/handler.ApplicationManager/GetDevice",
                          rpc::ConstMessageRef(req),
                          rpc::MessageRef(reply),
                          **conn,
                          done,
                          {});
    benchmark::DoNotOptimize(err);
  }
}
// Without colour and with it.
BENCHMARK(BM_HandlerCallLine)->Arg(0)->Arg(1);

}  // namespace
}  // namespace trevalon

BENCHMARK_MAIN();
