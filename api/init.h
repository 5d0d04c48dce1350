// The start-up of the api package: the statistics messages' decoding errors, the ID pattern, then
// the registration of the statistics messages and their file.
#pragma once

namespace trevalon::api {

// Runs once per process; ValidID and the checks that use it run it themselves when needed.
void Init();

}  // namespace trevalon::api
