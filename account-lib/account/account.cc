/*
 * Keeps the client's settings and turns its HTTP verbs into calls of the matching util functions.
 * An operation supplies the strategy, the path and, where the verb has them, a body and a place
 * for the answer; the helpers add the logger, server address, headers and transport held by the
 * handle. These are read anew at each call, so a changed setting counts from the next request on.
 */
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
  // std::make_shared cannot be used, as the constructor is private.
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

Account& Account::WithTransport(util::TransportPtr transport) {
  // Null is stored as it is and stands for the default, which Transport() looks up when a request
  // is made.
  transport_ = std::move(transport);
  return *this;
}

// The strategy is a parameter instead of being read from auth_, because most callers first narrow
// it to a scope. The answer is decoded into the caller's variable behind target, which is worth
// reading only if no error comes back.
Error Account::get(const auth::StrategyPtr& strategy,
                   const std::string& path,
                   util::ResponseTarget target) const {
  return util::GET(ctx_, server_, strategy, path, headers_, std::move(target), Transport());
}

// Unlike get, leaves the answer undecoded and makes the caller owner of the body, which lets a
// stream read it bit by bit.
Result<std::unique_ptr<util::ResponseBody>> Account::gets(const auth::StrategyPtr& strategy,
                                                          const std::string& path) const {
  return util::GETBody(ctx_, server_, strategy, path, headers_, Transport());
}

Error Account::put(const auth::StrategyPtr& strategy,
                   const std::string& path,
                   util::RequestBody body,
                   util::ResponseTarget target) const {
  return util::PUT(
      ctx_, server_, strategy, path, headers_, std::move(body), std::move(target), Transport());
}

Error Account::post(const auth::StrategyPtr& strategy,
                    const std::string& path,
                    util::RequestBody body,
                    util::ResponseTarget target) const {
  return util::POST(
      ctx_, server_, strategy, path, headers_, std::move(body), std::move(target), Transport());
}

Error Account::patch(const auth::StrategyPtr& strategy,
                     const std::string& path,
                     util::RequestBody body,
                     util::ResponseTarget target) const {
  return util::PATCH(
      ctx_, server_, strategy, path, headers_, std::move(body), std::move(target), Transport());
}

// Takes neither body nor target: the caller learns only of success or an error.
Error Account::del(const auth::StrategyPtr& strategy, const std::string& path) const {
  return util::DELETE(ctx_, server_, strategy, path, headers_, Transport());
}

const util::TransportPtr& Account::Transport() const {
  return transport_ ? transport_ : util::Transport::Default();
}

void Init() {
  // Initialised once even if several threads make their first handle together.
  static Startup s;
  s.Run("account-lib/account", [] {
    auth::Init();
    util::Init();
  });
}

}  // namespace trevalon::account
