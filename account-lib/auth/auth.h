// How requests to the account server get their credentials: the strategy interface and the public
// strategy, which adds none.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevalon::account::auth {

// An outgoing request to the account server, as far as a strategy decorates it.
struct Request {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

class Strategy {
 public:
  virtual ~Strategy() = default;
  // Adds the strategy's credentials to the request before it is sent.
  virtual void DecorateRequest(Request& request) const = 0;
  // The strategy for requests within `scope`.
  virtual std::shared_ptr<const Strategy> WithScope(std::string_view scope) const = 0;
};
using StrategyPtr = std::shared_ptr<const Strategy>;

// The strategy of the account server's open endpoints and the default of every account handle: it
// adds nothing, and every scope gives the same strategy.
const StrategyPtr& Public();

// The package start-up: makes Public.
void Init();

}  // namespace trevalon::account::auth
