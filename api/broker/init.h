// The start-up of the broker package: its decoding error values and its registrations.
#pragma once

namespace trevalon::api::broker {

// Runs once per process: the start-ups of api, protocol, gateway, trace, the identifier types,
// lorawan, the random test data and the error kinds, in that order; then the two error values, the
// message types in schema order and the schema's compressed descriptor.
void Init();

namespace internal {
void SetBrokerErrors();
void RegisterBrokerMessages();
}  // namespace internal

}  // namespace trevalon::api::broker
