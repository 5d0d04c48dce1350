// The start-up of the LoRaWAN frame codec.
#pragma once

namespace trevalon::phy {

// Runs once per process, before the first MIC or cipher operation: fetches the AES and AES-CMAC
// algorithms of OpenSSL. Encoding and decoding need no start-up.
void Init();

}  // namespace trevalon::phy
