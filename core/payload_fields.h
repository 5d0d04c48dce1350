// The decoded payload fields of an uplink or downlink: any JSON values by name.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace trevalon::core {

// Any JSON values by name, read by the records' reader and written by their writer; numbers read
// from JSON are float64.
using PayloadFieldMap = std::map<std::string, nlohmann::json>;

}  // namespace trevalon::core
