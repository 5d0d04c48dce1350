// The handle of the account-server REST client: the server's address, the authorisation strategy
// that gives requests their credentials, the logger for server warnings and the extra headers sent
// with every request.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account-lib/auth/auth.h"
#include "account-lib/records.h"
#include "account-lib/stream.h"
#include "account-lib/util/request.h"
#include "core/access_key.h"
#include "core/eui.h"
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
  // Where requests go out (the trusted roots); the process-wide default transport otherwise.
  Account& WithTransport(util::TransportPtr transport);
  // The most bytes an answer's body may have (64 MiB unless set): past it the request fails with
  // an error saying the answer was too large, having held no more than that in memory.
  Account& WithMaxAnswerSize(std::int64_t bytes);
  // How long connecting to the server may take (30 s unless set).
  Account& WithConnectTimeout(std::chrono::milliseconds timeout);
  // How long an answer may go without a byte arriving (60 s unless set).
  Account& WithStallTimeout(std::chrono::milliseconds timeout);
  // How long a request may take from connecting to the last byte of its answer, its redirects and
  // a stream's elements included (10 minutes unless set).
  Account& WithRequestTimeout(std::chrono::milliseconds timeout);

  // Applications. IDs, names and EUIs are inserted into paths as single escaped segments.
  [[nodiscard]] Result<std::vector<Application>> ListApplications() const;
  [[nodiscard]] Result<ApplicationStream> StreamApplications() const;
  [[nodiscard]] Result<Application> FindApplication(std::string_view app_id) const;
  // Without a list of EUIs, "euis" is sent as null.
  [[nodiscard]] Result<Application> CreateApplication(
      std::string_view app_id,
      std::string_view name,
      std::optional<std::vector<core::AppEUI>> euis) const;
  [[nodiscard]] Error DeleteApplication(std::string_view app_id) const;
  [[nodiscard]] Error Grant(std::string_view app_id,
                            std::string_view username,
                            std::optional<std::vector<core::Right>> rights) const;
  [[nodiscard]] Error Retract(std::string_view app_id, std::string_view username) const;
  [[nodiscard]] Result<core::AccessKey> AddAccessKey(std::string_view app_id,
                                                     std::string_view key_name,
                                                     std::vector<core::Right> rights) const;
  [[nodiscard]] Error RemoveAccessKey(std::string_view app_id, std::string_view key_name) const;
  [[nodiscard]] Error ChangeName(std::string_view app_id, std::string_view name) const;
  [[nodiscard]] Error AddEUI(std::string_view app_id, const core::AppEUI& eui) const;
  [[nodiscard]] Result<core::AppEUI> GenerateEUI(std::string_view app_id) const;
  [[nodiscard]] Error RemoveEUI(std::string_view app_id, const core::AppEUI& eui) const;
  [[nodiscard]] Result<std::vector<core::Right>> AppRights(std::string_view app_id) const;

  // Components of the types "broker", "router" and "handler"; any other type fails with
  // "Invalid component type `%s`" before anything is sent.
  [[nodiscard]] Result<std::vector<Component>> ListComponents() const;
  [[nodiscard]] Result<Component> FindComponent(std::string_view type, std::string_view id) const;
  [[nodiscard]] Error CreateComponent(std::string_view type, std::string_view id) const;
  // The component's token text (its expiry is read and dropped).
  [[nodiscard]] Result<std::string> ComponentToken(std::string_view type,
                                                   std::string_view id) const;
  [[nodiscard]] Result<Component> FindBroker(std::string_view id) const;
  [[nodiscard]] Result<Component> FindRouter(std::string_view id) const;
  [[nodiscard]] Result<Component> FindHandler(std::string_view id) const;
  [[nodiscard]] Error CreateBroker(std::string_view id) const;
  [[nodiscard]] Error CreateRouter(std::string_view id) const;
  [[nodiscard]] Error CreateHandler(std::string_view id) const;
  [[nodiscard]] Result<std::string> BrokerToken(std::string_view id) const;
  [[nodiscard]] Result<std::string> RouterToken(std::string_view id) const;
  [[nodiscard]] Result<std::string> HandlerToken(std::string_view id) const;

  // The plans by ID, each plan's Name set to its ID; asked with the public strategy.
  [[nodiscard]] Result<std::map<std::string, FrequencyPlan>> FrequencyPlans() const;

  // Gateways. FindGateway and the stream derive each gateway's Token; the others leave it absent.
  [[nodiscard]] Result<std::vector<Gateway>> ListGateways() const;
  [[nodiscard]] Result<GatewayStream> StreamGateways() const;
  [[nodiscard]] Result<Gateway> FindGateway(std::string_view gateway_id) const;
  // An empty ID fails with "Cannot create gateway: no ID given", an empty plan with "Cannot create
  // gateway: no FrequencyPlan given"; neither sends anything.
  [[nodiscard]] Result<Gateway> RegisterGateway(std::string_view gateway_id,
                                                std::string_view frequency_plan,
                                                std::optional<Location> location) const;
  [[nodiscard]] Result<Token> GetGatewayToken(std::string_view gateway_id) const;
  [[nodiscard]] Error DeleteGateway(std::string_view gateway_id) const;
  [[nodiscard]] Error GrantGatewayRights(std::string_view gateway_id,
                                         std::string_view username,
                                         std::optional<std::vector<core::Right>> rights) const;
  [[nodiscard]] Error RetractGatewayRights(std::string_view gateway_id,
                                           std::string_view username) const;
  [[nodiscard]] Error EditGateway(std::string_view gateway_id, const GatewayEdits& edits) const;
  [[nodiscard]] Error TransferOwnership(std::string_view gateway_id,
                                        std::string_view username) const;
  [[nodiscard]] Error SetPublicRights(std::string_view gateway_id,
                                      std::vector<core::Right> rights) const;
  [[nodiscard]] Error ChangeFrequencyPlan(std::string_view gateway_id,
                                          std::string_view plan_id) const;
  [[nodiscard]] Error ChangeLocation(std::string_view gateway_id,
                                     double latitude,
                                     double longitude) const;
  [[nodiscard]] Error ChangeAltitude(std::string_view gateway_id, double altitude) const;
  [[nodiscard]] Error ChangeRouter(std::string_view gateway_id, std::string_view router) const;

  // The user's own account; each wraps the request's error in its own text ("Could not register
  // user: %s", "Could not get user profile: %s", "Could not update profile: %s", "Could not change
  // password: %s").
  [[nodiscard]] Error RegisterUser(std::string_view username,
                                   std::string_view email,
                                   std::string_view password) const;
  [[nodiscard]] Result<account::Profile> Profile() const;
  [[nodiscard]] Error EditProfile(const account::Profile& profile) const;
  [[nodiscard]] Error EditPassword(std::string_view old_password,
                                   std::string_view new_password) const;

  const std::string& server() const { return client_.server; }
  const auth::StrategyPtr& strategy() const { return auth_; }
  const log::Logger& logger() const { return client_.ctx; }
  const std::map<std::string, std::string>& headers() const { return client_.headers; }
  const util::Limits& limits() const { return client_.limits; }

 private:
  Account() = default;

  // Every operation is one request through these, with the account's settings.
  [[nodiscard]] Error send(const util::Request& request) const;
  [[nodiscard]] Result<std::unique_ptr<util::ResponseBody>> open(
      const util::Request& request) const;

  // The server address, logger, header table, transport and limits.
  util::Client client_;
  auth::StrategyPtr auth_;
};

// The package start-up: runs those of the packages it uses.
void Init();

}  // namespace trevalon::account
