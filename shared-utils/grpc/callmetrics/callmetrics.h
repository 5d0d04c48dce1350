// Client-side call metrics: counters of started and handled calls and of messages sent and
// received, by call type, service, method and (for handled calls) status code, in a process-wide
// registry that nothing serves.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "shared-utils/grpc/conn.h"

namespace trevalon::rpc::callmetrics {

// Call types: "unary", "client_stream", "server_stream", "bidi_stream".
struct Labels {
  std::string type;
  std::string service;  // "handler.ApplicationManager"
  std::string method;   // "GetDevice"
  // clang-tidy 14 takes the defaulted comparison's own zero for a null pointer.
  friend auto operator<=>(const Labels&, const Labels&) = default;  // NOLINT(modernize-use-nullptr)
};

// Splits "/package.Service/Method" into its service and method.
Labels LabelsOf(std::string_view type, std::string_view full_method);

class Registry {
 public:
  void Started(const Labels& l);
  // `code` is the status code's name ("OK", "NotFound", ...).
  void Handled(const Labels& l, std::string_view code);
  void Sent(const Labels& l);
  void Received(const Labels& l);

  std::uint64_t StartedCount(const Labels& l) const;
  std::uint64_t HandledCount(const Labels& l, std::string_view code) const;
  std::uint64_t SentCount(const Labels& l) const;
  std::uint64_t ReceivedCount(const Labels& l) const;

 private:
  mutable std::mutex mu_;
  std::map<Labels, std::uint64_t> started_, sent_, received_;
  std::map<std::pair<Labels, std::string>, std::uint64_t> handled_;
};

// The process-wide registry.
Registry& Global();

// The name of an error's status code: "OK" for no error, "Unknown" for an error without a status.
std::string CodeName(const Error& err);

// Count the calls and streams of a connection; a null registry means Global().
UnaryInterceptor UnaryClientInterceptor(Registry* registry = nullptr);
StreamInterceptor StreamClientInterceptor(Registry* registry = nullptr);

}  // namespace trevalon::rpc::callmetrics
