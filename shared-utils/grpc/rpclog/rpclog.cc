#include "shared-utils/grpc/rpclog/rpclog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shared-utils/log/leveled.h"
#include "utils/startup/startup.h"

namespace trevalon::rpc::rpclog {
namespace {

// The slots of a call's fields: the MDLogFields in their order, then these two.
constexpr std::size_t kFirstMD = 0;
constexpr std::size_t kCallerIP = MDLogFields.size();
constexpr std::size_t kAuthType = MDLogFields.size() + 1;
constexpr std::size_t kSlots = MDLogFields.size() + 2;

constexpr std::string_view SlotName(std::size_t slot) {
  if (slot == kCallerIP) return "caller-ip";
  if (slot == kAuthType) return "auth-type";
  return MDLogFields[slot];
}

// The slots in the order of their names.
constexpr std::array<std::size_t, kSlots> kNameOrder = [] {
  std::array<std::size_t, kSlots> order{};
  for (std::size_t i = 0; i < kSlots; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
    return SlotName(a) < SlotName(b);
  });
  return order;
}();

// The fields that a call's context gives, each a text of values joined with ",". Gathered in one
// pass over the metadata, whose keys are lower-case.
class CallFields {
 public:
  explicit CallFields(const Context& ctx) {
    if (const Peer* peer = ctx.GetPeer()) {
      Add(kCallerIP, peer->address);
      Add(kAuthType, peer->auth_type);
    }
    const Metadata* md = ctx.OutgoingMetadata();
    if (md == nullptr) return;
    // The credentials count by the first value of their key.
    bool key_seen = false, token_seen = false, key = false, token = false;
    for (const auto& [name, value] : md->Pairs()) {
      if (name == "key") {
        if (!key_seen) key = !value.empty();
        key_seen = true;
        continue;
      }
      if (name == "token") {
        if (!token_seen) token = !value.empty();
        token_seen = true;
        continue;
      }
      for (std::size_t i = 0; i < MDLogFields.size(); ++i) {
        if (name == MDLogFields[i]) Add(kFirstMD + i, value);
      }
    }
    if (key) Add(kAuthType, "key");
    if (token) Add(kAuthType, "token");
  }

  // Sets the fields that have a value, in name order.
  void AddTo(log::Fields& fields) {
    for (std::size_t slot : kNameOrder) {
      if (!texts_[slot].empty()) fields.Set(SlotName(slot), std::move(texts_[slot]));
    }
  }

 private:
  void Add(std::size_t slot, std::string_view value) {
    if (value.empty()) return;
    std::string& text = texts_[slot];
    if (!text.empty()) text.push_back(',');
    text.append(value);
  }

  std::array<std::string, kSlots> texts_;
};

// The fields of a call before it runs: the method, then those of its context.
log::Fields CallStart(const Context& ctx, std::string_view method) {
  log::Fields fields;
  // The method, the context's fields and the duration that follows them.
  fields.reserve(kSlots + 2);
  fields.Set("method", method);
  CallFields(ctx).AddTo(fields);
  return fields;
}

log::Logger GetLog(const log::Logger& logger) { return logger ? logger : log::Get(); }

bool IsCanceled(const Error& err) {
  return err == ErrCanceled() || (err.Status() && err.Status()->code == GrpcCode::kCanceled);
}

}  // namespace

log::Fields FieldsFromOutgoingContext(const Context& ctx) {
  log::Fields fields;
  CallFields(ctx).AddTo(fields);
  return fields;
}

UnaryInterceptor UnaryClientInterceptor(log::Logger logger) {
  return [logger = std::move(logger)](const Context& ctx,
                                      std::string_view method,
                                      ConstMessageRef req,
                                      MessageRef reply,
                                      Conn& cc,
                                      const UnaryInvoker& next,
                                      const CallOptions& opts) -> Error {
    log::Fields fields = CallStart(ctx, method);
    auto start = std::chrono::steady_clock::now();
    Error err = next(ctx, method, req, reply, cc, opts);
    fields.Set("duration", std::chrono::steady_clock::now() - start);
    // The error's fields are those that WithError adds.
    if (err) fields.Merge(log::ErrorFields(err));
    GetLog(logger)->LogFields(log::Level::kDebug,
                              err ? "rpc-client: call failed" : "rpc-client: call done",
                              std::move(fields));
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
    const log::Logger log = GetLog(logger)->WithFields(CallStart(ctx, method));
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
