// The start-up of the api package: compiles the ID pattern (and registers the statistics messages).
#pragma once

namespace trevalon::api {

// Runs once per process; ValidID and the checks that use it run it themselves when needed.
void Init();

}  // namespace trevalon::api
