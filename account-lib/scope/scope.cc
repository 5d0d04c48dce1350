/*
 * Each scope text is a fixed prefix joined to the ID exactly as given, so an empty ID leaves the
 * bare prefix.
 */
#include "account-lib/scope/scope.h"

namespace trevalon::account::scope {

std::string App(std::string_view app_id) { return "apps:" + std::string(app_id); }

std::string Component(std::string_view component_id) {
  return "components:" + std::string(component_id);
}

std::string Gateway(std::string_view gateway_id) { return "gateways:" + std::string(gateway_id); }

}  // namespace trevalon::account::scope
