// The start-up of the handler package: its decoding error values and its registrations.
#pragma once

namespace trevalon::api::handler {

// Runs once per process, before any handler message is decoded or looked up by name: first the
// start-ups of the packages the handler messages use, then the two error values, then the message
// types in the schema's order, then the schema's compressed descriptor.
void Init();

}  // namespace trevalon::api::handler
