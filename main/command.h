// The trevalon command: moves one device or all devices of a source application to a target
// application, logging every step on standard output.
#pragma once

#include <span>
#include <string>

namespace trevalon::main {

// The exit statuses: 0 for a help request and a run in which every selected device was migrated;
// 2 for a flag that does not parse; 1 for every other failure.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the command once with the arguments after the program name and returns its exit status. A
// failed check of the flags or an unreadable CA file ends the process with status 1 at once.
int Run(std::span<const std::string> args);

// The start-ups of the packages the command uses.
void Init();

}  // namespace trevalon::main
