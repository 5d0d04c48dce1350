#include "shared-utils/grpc/rpclog/rpclog.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/startup/startup.h"

namespace trevalon::rpc::rpclog {
namespace {

// Field name to its texts, in name order; names whose list stays empty give no field.
class FieldMap {
 public:
  void Add(const std::string& name, const std::vector<std::string>& values) {
    auto& list = map_[name];
    for (const auto& v : values) {
      if (!v.empty()) list.push_back(v);
    }
  }

  log::Fields LogFields() const {
    log::Fields fields;
    for (const auto& [name, list] : map_) {
      if (list.empty()) continue;
      std::string joined;
      for (const auto& v : list) {
        if (!joined.empty()) joined.push_back(',');
        joined += v;
      }
      fields.Set(name, std::move(joined));
    }
    return fields;
  }

 private:
  std::map<std::string, std::vector<std::string>> map_;
};

log::Logger GetLog(const log::Logger& logger) { return logger ? logger : log::Get(); }

bool IsCanceled(const Error& err) {
  return err == ErrCanceled() || (err.Status() && err.Status()->code == GrpcCode::kCanceled);
}

}  // namespace

log::Fields FieldsFromOutgoingContext(const Context& ctx) {
  FieldMap fields;
  if (const Peer* peer = ctx.GetPeer()) {
    fields.Add("caller-ip", {peer->address});
    if (!peer->auth_type.empty()) fields.Add("auth-type", {peer->auth_type});
  }
  if (const Metadata* md = ctx.OutgoingMetadata()) {
    for (std::string_view key : MDLogFields) {
      if (md->Has(key)) fields.Add(std::string(key), md->Get(key));
    }
    for (std::string_view key : {"key", "token"}) {
      auto values = md->Get(key);
      if (!values.empty() && !values.front().empty()) fields.Add("auth-type", {std::string(key)});
    }
  }
  return fields.LogFields();
}

UnaryInterceptor UnaryClientInterceptor(log::Logger logger) {
  return [logger = std::move(logger)](const Context& ctx,
                                      std::string_view method,
                                      ConstMessageRef req,
                                      MessageRef reply,
                                      Conn& cc,
                                      const UnaryInvoker& next,
                                      const CallOptions& opts) -> Error {
    log::Logger log =
        GetLog(logger)->WithField("method", method)->WithFields(FieldsFromOutgoingContext(ctx));
    auto start = std::chrono::steady_clock::now();
    Error err = next(ctx, method, req, reply, cc, opts);
    log = log->WithField("duration", std::chrono::steady_clock::now() - start);
    if (err) {
      log->WithError(err)->Debug("rpc-client: call failed");
    } else {
      log->Debug("rpc-client: call done");
    }
    return err;
  };
}

StreamInterceptor StreamClientInterceptor(log::Logger logger) {
  return [logger = std::move(logger)](const Context& ctx,
                                      const StreamDesc& desc,
                                      Conn& cc,
                                      std::string_view method,
                                      const Streamer& next,
                                      const CallOptions& opts) -> Result<ClientStreamPtr> {
    log::Logger log =
        GetLog(logger)->WithField("method", method)->WithFields(FieldsFromOutgoingContext(ctx));
    log->Debug("rpc-client: stream starting");
    auto stream = next(ctx, desc, cc, method, opts);
    if (!stream.ok()) {
      if (IsCanceled(stream.error())) {
        log->Debug("rpc-client: stream canceled");
      } else {
        log->WithError(stream.error())->Debug("rpc-client: stream failed");
      }
      return stream;
    }
    // The watcher holds only the stream's context and its own logger, never the stream.
    std::thread([log, stream_ctx = (*stream)->StreamContext()] {
      Error err = stream_ctx.Wait();
      log->WithError(err)->Debug("rpc-client: stream done");
    }).detach();
    return stream;
  };
}

void Init() {
  static Startup s;
  s.Run("shared-utils/grpc/rpclog", [] {});
}

}  // namespace trevalon::rpc::rpclog
