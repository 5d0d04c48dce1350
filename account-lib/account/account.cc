#include "account-lib/account/account.h"

#include <iostream>
#include <utility>

#include "core/startup/startup.h"
#include "shared-utils/handlers/cli/handler.h"
#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/leveled.h"

namespace trevalon::account {

std::shared_ptr<Account> Account::New(std::string server) {
  Init();
  std::shared_ptr<Account> account(new Account());
  account->server_ = std::move(server);
  account->auth_ = auth::Public();
  account->ctx_ = log::consolelog::Wrap(std::make_shared<log::LeveledLogger>(
      handlers::cli::Handler::New(std::cout), log::Level::kDebug));
  return account;
}

Account& Account::WithLogger(log::Logger logger) {
  ctx_ = std::move(logger);
  return *this;
}

Account& Account::WithAuth(auth::StrategyPtr strategy) {
  auth_ = std::move(strategy);
  return *this;
}

Account& Account::WithHeader(const std::string& name, std::string value) {
  headers_[name] = std::move(value);
  return *this;
}

void Init() {
  static Startup s;
  s.Run("account-lib/account", [] { auth::Init(); });
}

}  // namespace trevalon::account
