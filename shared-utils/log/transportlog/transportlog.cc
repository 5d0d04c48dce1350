/*
 * Routes gRPC's own log lines to a logger through one process-wide pointer, and joins values into
 * text for the wrapper.
 */
#include "shared-utils/log/transportlog/transportlog.h"

#include <grpc/support/log.h>

#include <atomic>
#include <memory>

namespace trevalon::log::transportlog {

std::string Sprint(std::span<const Value> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A blank goes only between two neighbours that are both not text: 1, 2, "a", 3 gives "1 2a3".
    if (i > 0 && !values[i - 1].IsText() && !values[i].IsText()) out.push_back(' ');
    values[i].AppendText(out);
  }
  return out;
}

TransportWrapper Wrap(Logger logger) { return TransportWrapper(std::move(logger)); }

namespace {

// Never destroyed: the library's threads may still log while the process exits.
std::atomic<std::shared_ptr<const TransportWrapper>>& GrpcLogger() {
  static auto* logger = new std::atomic<std::shared_ptr<const TransportWrapper>>();
  return *logger;
}

// Called by the library on any of its threads.
void LogGrpcLine(gpr_log_func_args* args) {
  // The loaded copy keeps the wrapper alive through the call, even if another thread replaces it
  // meanwhile.
  auto logger = GrpcLogger().load();
  if (logger && args != nullptr && args->message != nullptr) {
    logger->Print(std::string_view(args->message));
  }
}

}  // namespace

void SetGrpcLogger(Logger logger) {
  if (!logger) {
    gpr_set_log_function(nullptr);
    gpr_set_log_verbosity(GPR_LOG_SEVERITY_ERROR);
    GrpcLogger().store(nullptr);
    return;
  }
  // Stored before the callback is installed, so that its first line already finds a logger.
  GrpcLogger().store(std::make_shared<const TransportWrapper>(std::move(logger)));
  gpr_set_log_verbosity(GPR_LOG_SEVERITY_DEBUG);
  gpr_set_log_function(&LogGrpcLine);
}

}  // namespace trevalon::log::transportlog
