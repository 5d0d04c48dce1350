// The start-up of the identifier, key and value types of core.
#pragma once

namespace trevalon::core {

// Runs the start-ups of the packages the types use; the types themselves set up nothing.
void Init();

}  // namespace trevalon::core
