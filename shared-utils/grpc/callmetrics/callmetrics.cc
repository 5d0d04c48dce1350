/*
 * Counts client calls and their messages by call type, service and method, using interceptors that
 * wrap the next step of a call. A unary call is counted from start to end inside its interceptor.
 * A stream is counted as started when it is opened, and then a MonitoredStream passes operations
 * on and counts messages and the end as they happen. The counts sit in a Registry, whose methods
 * take its mutex, so calls on several threads can share one.
 */
#include "shared-utils/grpc/callmetrics/callmetrics.h"

#include <atomic>

namespace trevalon::rpc::callmetrics {
namespace {

// Uses find because operator[] would add a zero entry for labels that were only asked about. The
// callers hold the registry's mutex.
std::uint64_t Lookup(const std::map<Labels, std::uint64_t>& m, const Labels& l) {
  auto it = m.find(l);
  return it == m.end() ? 0 : it->second;
}

std::string_view StreamType(const StreamDesc& desc) {
  // The case with both flags must come first, or a bidirectional stream would be counted as
  // "client_stream".
  if (desc.client_streams && desc.server_streams) return "bidi_stream";
  if (desc.client_streams) return "client_stream";
  if (desc.server_streams) return "server_stream";
  return "unary";
}

// Counts the messages of a stream and its end.
class MonitoredStream final : public ClientStream {
 public:
  // The registry is held by reference, so it must outlive the stream.
  MonitoredStream(ClientStreamPtr inner, Registry& registry, Labels labels)
      : inner_(std::move(inner)), registry_(registry), labels_(std::move(labels)) {}

  Error CloseSend() override { return inner_->CloseSend(); }
  Context StreamContext() override { return inner_->StreamContext(); }
  Result<Metadata> Header() override { return inner_->Header(); }
  Metadata Trailer() override { return inner_->Trailer(); }

  Error SendMsg(ConstMessageRef m) override {
    Error err = inner_->SendMsg(m);
    // Only messages the inner stream accepted are counted. A failed send adds no Handled count, as
    // the end is taken from RecvMsg.
    if (!err) registry_.Sent(labels_);
    return err;
  }

  Error RecvMsg(MessageRef m) override {
    Error err = inner_->RecvMsg(m);
    if (!err) {
      registry_.Received(labels_);
    } else if (!handled_.exchange(true)) {
      registry_.Handled(labels_, err == ErrEOF() ? "OK" : CodeName(err));
    }
    return err;
  }

 private:
  ClientStreamPtr inner_;
  Registry& registry_;
  const Labels labels_;
  std::atomic<bool> handled_{false};
};

}  // namespace

// Splits at the first slash after an optional leading one: "/pkg.Service/Get" gives service
// "pkg.Service" and method "Get". A name without that slash, such as "Ping", gets the service
// "unknown".
Labels LabelsOf(std::string_view type, std::string_view full_method) {
  std::string_view name = full_method;
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  auto slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(type), "unknown", std::string(name)};
  return {
      std::string(type), std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

void Registry::Started(const Labels& l) {
  std::lock_guard lock(mu_);
  ++started_[l];
}

void Registry::Handled(const Labels& l, std::string_view code) {
  std::lock_guard lock(mu_);
  // The code is part of the map key, so each outcome of a method has its own count.
  ++handled_[{l, std::string(code)}];
}

void Registry::Sent(const Labels& l) {
  std::lock_guard lock(mu_);
  ++sent_[l];
}

void Registry::Received(const Labels& l) {
  std::lock_guard lock(mu_);
  ++received_[l];
}

std::uint64_t Registry::StartedCount(const Labels& l) const {
  std::lock_guard lock(mu_);
  return Lookup(started_, l);
}

std::uint64_t Registry::HandledCount(const Labels& l, std::string_view code) const {
  std::lock_guard lock(mu_);
  auto it = handled_.find({l, std::string(code)});
  return it == handled_.end() ? 0 : it->second;
}

std::uint64_t Registry::SentCount(const Labels& l) const {
  std::lock_guard lock(mu_);
  return Lookup(sent_, l);
}

std::uint64_t Registry::ReceivedCount(const Labels& l) const {
  std::lock_guard lock(mu_);
  return Lookup(received_, l);
}

Registry& Global() {
  // Being on the heap and not deleted, it can still be used by code that runs while static objects
  // are destroyed at exit.
  static Registry* registry = new Registry();  // lives for the whole process
  return *registry;
}

std::string CodeName(const Error& err) {
  if (!err) return "OK";
  // An error that carries no status has no code to name and falls through to "Unknown".
  if (err.Status()) return GrpcCodeName(err.Status()->code);
  return "Unknown";
}

UnaryInterceptor UnaryClientInterceptor(Registry* registry) {
  // The pointer is captured, not the registry, so a registry passed in must outlive the
  // interceptor. Null selects Global() when a call is made.
  return [registry](const Context& ctx,
                    std::string_view method,
                    ConstMessageRef req,
                    MessageRef reply,
                    Conn& cc,
                    const UnaryInvoker& next,
                    const CallOptions& opts) -> Error {
    Registry& r = registry ? *registry : Global();
    Labels labels = LabelsOf("unary", method);
    r.Started(labels);
    // The request counts as sent before the call runs, so a failed unary call still adds one to
    // Sent but nothing to Received.
    r.Sent(labels);
    Error err = next(ctx, method, req, reply, cc, opts);
    if (!err) r.Received(labels);
    r.Handled(labels, CodeName(err));
    return err;
  };
}

StreamInterceptor StreamClientInterceptor(Registry* registry) {
  return [registry](const Context& ctx,
                    const StreamDesc& desc,
                    Conn& cc,
                    std::string_view method,
                    const Streamer& next,
                    const CallOptions& opts) -> Result<ClientStreamPtr> {
    Registry& r = registry ? *registry : Global();
    Labels labels = LabelsOf(StreamType(desc), method);
    r.Started(labels);
    auto stream = next(ctx, desc, cc, method, opts);
    if (!stream.ok()) {
      // When opening fails there is no stream to report the end later, so the call is counted as
      // handled here.
      r.Handled(labels, CodeName(stream.error()));
      return stream;
    }
    // From here the wrapper reports the end of the call. The labels are moved into it last, after
    // their final use in this function.
    return ClientStreamPtr(
        std::make_shared<MonitoredStream>(std::move(stream).value(), r, std::move(labels)));
  };
}

}  // namespace trevalon::rpc::callmetrics
