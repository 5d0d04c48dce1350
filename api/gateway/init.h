// The start-up of the gateway package: its error values and its registrations.
#pragma once

namespace trevalon::api::gateway {

// Runs once per process, before any gateway record is decoded, validated or looked up by name.
void Init();

}  // namespace trevalon::api::gateway
