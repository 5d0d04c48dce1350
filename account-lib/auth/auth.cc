/*
 * Keeps the shared public strategy in a static slot that starts null; Public() runs Init() before
 * it returns the slot.
 */
#include "account-lib/auth/auth.h"

#include "utils/startup/startup.h"

namespace trevalon::account::auth {
namespace {

class PublicStrategy final : public Strategy, public std::enable_shared_from_this<PublicStrategy> {
 public:
  void DecorateRequest(Request& /*request*/) const override {}
  // Needs an object already owned by a shared_ptr, as Init() makes it; otherwise
  // shared_from_this() throws.
  StrategyPtr WithScope(std::string_view /*scope*/) const override { return shared_from_this(); }
};

StrategyPtr& PublicSlot() {
  static StrategyPtr slot;
  return slot;
}

}  // namespace

const StrategyPtr& Public() {
  Init();
  return PublicSlot();
}

void Init() {
  static Startup s;
  s.Run("account-lib/auth", [] { PublicSlot() = std::make_shared<const PublicStrategy>(); });
}

}  // namespace trevalon::account::auth
