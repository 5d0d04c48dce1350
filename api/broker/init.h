// The start-up of the broker package: its decoding error values and its registrations.
#pragma once

#include "utils/errors/error.h"

namespace trevalon::api::broker {

// Runs once per process: the start-ups of api, protocol, gateway, trace, the identifier types,
// lorawan, the random test data and the error kinds, in that order; then the two error values, the
// message types in schema order and the schema's compressed descriptor.
void Init();

// The decoding errors of api/broker/broker.proto, set by Init(): "proto: negative length found
// during unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthBroker;
extern Error ErrIntOverflowBroker;

namespace internal {
// The registration of the message types in schema order; run by Init().
void RegisterBrokerMessages();
}  // namespace internal

}  // namespace trevalon::api::broker
