// The start-up of the lorawan package: its decoding error values and its registrations.
#pragma once

namespace trevalon::api::protocol::lorawan {

// Runs once per process, before any message of the package is decoded or looked up by name.
void Init();

}  // namespace trevalon::api::protocol::lorawan
