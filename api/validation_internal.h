// What the api package's start-up needs of the validation helpers.
#pragma once

namespace trevalon::api::internal {

// Compiles the ID pattern that ValidID reads; stops the process if it does not compile.
void CompileIDPattern();

}  // namespace trevalon::api::internal
