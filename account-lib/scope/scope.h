// The scope texts for which an authorisation strategy is asked: the list of all applications, one
// application, one component or one gateway.
#pragma once

#include <string>
#include <string_view>

namespace trevalon::account::scope {

// The scope of the list of all applications.
inline constexpr std::string_view kApps = "apps";

// "apps:" followed by the application ID.
std::string App(std::string_view app_id);
// "components:" followed by the component ID.
std::string Component(std::string_view component_id);
// "gateways:" followed by the gateway ID.
std::string Gateway(std::string_view gateway_id);

}  // namespace trevalon::account::scope
