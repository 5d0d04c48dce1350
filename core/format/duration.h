// The text of a duration, as the network's peers write it. Apart from format.h, so that the users
// of the other text forms do without <chrono>.
#pragma once

#include <chrono>
#include <string>

namespace trevalon::core::format {

// The compact text of a duration: "0s", "850ns", "1.5µs", "12.503ms", "1.6s", "2m0s", "1h0m1s",
// with a leading "-" for a negative one.
std::string FormatDuration(std::chrono::nanoseconds duration);
void AppendDuration(std::string& out, std::chrono::nanoseconds duration);

}  // namespace trevalon::core::format
