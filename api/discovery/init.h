// The start-up of the discovery package: its decoding error values and its registrations.
#pragma once

namespace trevalon::api::discovery {

// Runs once per process, before any discovery message is decoded or looked up by name: first the
// start-ups of the connection pool and the identifier types, then the two error values, then the
// message types in the schema's order, then the schema's compressed descriptor.
void Init();

// The same start-up without the connection pool's, for users of the messages that dial nothing (it
// lives in the messages' target, which does not link grpc++); Init() runs it.
void InitMessages();

}  // namespace trevalon::api::discovery
