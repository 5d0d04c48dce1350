/*
 * Builds the client handle with its defaults and carries its requests to the network. New fills in
 * the settings, the With setters overwrite them in client_ or auth_, and operations then go
 * through send, which decodes the answer before returning, or open, which hands back the body for
 * reading. Both pass on client_ as it stands at the call; auth_ is kept apart from it and neither
 * of them reads it.
 */
#include "account-lib/account.h"

#include <iostream>
#include <utility>

#include "shared-utils/handlers/cli/handler.h"
#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/leveled.h"
#include "utils/startup/startup.h"

namespace trevalon::account {

std::shared_ptr<Account> Account::New(std::string server) {
  Init();
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<Account> account(new Account());
  account->client_.server = std::move(server);
  account->auth_ = auth::Public();
  account->client_.ctx = log::consolelog::Wrap(std::make_shared<log::LeveledLogger>(
      handlers::cli::Handler::New(std::cout), log::Level::kDebug));
  return account;
}

Account& Account::WithLogger(log::Logger logger) {
  client_.ctx = std::move(logger);
  return *this;
}

Account& Account::WithAuth(auth::StrategyPtr strategy) {
  auth_ = std::move(strategy);
  return *this;
}

Account& Account::WithHeader(const std::string& name, std::string value) {
  client_.headers[name] = std::move(value);
  return *this;
}

Account& Account::WithTransport(util::TransportPtr transport) {
  // Null becomes the default here, because send and open pass client_ on without checking its
  // transport.
  if (!transport) transport = util::Transport::Default();
  client_.transport = std::move(transport);
  return *this;
}

Account& Account::WithMaxAnswerSize(std::int64_t bytes) {
  client_.limits.max_answer = bytes;
  return *this;
}

Account& Account::WithConnectTimeout(std::chrono::milliseconds timeout) {
  client_.limits.connect = timeout;
  return *this;
}

Account& Account::WithStallTimeout(std::chrono::milliseconds timeout) {
  client_.limits.stall = timeout;
  return *this;
}

Account& Account::WithRequestTimeout(std::chrono::milliseconds timeout) {
  client_.limits.request = timeout;
  return *this;
}

Error Account::send(const util::Request& request) const {
  return util::SendAndDecode(client_, request);
}

Result<std::unique_ptr<util::ResponseBody>> Account::open(const util::Request& request) const {
  return util::Open(client_, request);
}

void Init() {
  // New calls Init for each handle; this one instance, created thread-safely on the first call,
  // serves them all.
  static Startup s;
  s.Run("account-lib", [] {
    auth::Init();
    util::Init();
  });
}

}  // namespace trevalon::account
