// The start-up of the protocol package: its decoding errors and its registrations.
#pragma once

namespace trevalon::api::protocol {

// Runs once per process, after the LoRaWAN frame messages' start-up, before any envelope is used.
void Init();

}  // namespace trevalon::api::protocol
