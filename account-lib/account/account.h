// The handle of the account-server REST client: the server's address, the authorisation strategy
// that gives requests their credentials, the logger for server warnings and the extra headers sent
// with every request.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "account-lib/auth/auth.h"
#include "shared-utils/log/log.h"

namespace trevalon::account {

// Settings are meant to be made before the handle is shared; once settled, any number of threads
// may send requests through it, since a request only reads them. The handle has no lock.
class Account {
 public:
  // A handle for the server (an https URL without a trailing slash, to which request paths are
  // appended unchanged), with the public strategy, a console logger of its own on standard output
  // at level debug and no extra headers. Does no input or output.
  static std::shared_ptr<Account> New(std::string server);

  // Each changes this handle and returns it, so that settings can be chained.
  Account& WithLogger(log::Logger logger);
  Account& WithAuth(auth::StrategyPtr strategy);
  // Adds the header, or replaces its value.
  Account& WithHeader(const std::string& name, std::string value);

  const std::string& server() const { return server_; }
  const auth::StrategyPtr& strategy() const { return auth_; }
  const log::Logger& logger() const { return ctx_; }
  const std::map<std::string, std::string>& headers() const { return headers_; }

 private:
  Account() = default;

  std::string server_;
  auth::StrategyPtr auth_;
  log::Logger ctx_;
  std::map<std::string, std::string> headers_;
};

// The package start-up: runs those of the packages it uses.
void Init();

}  // namespace trevalon::account
