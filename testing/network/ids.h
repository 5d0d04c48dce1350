// The checks that the local network's servers make on the IDs in a request, with the texts that the
// rest of the network uses for them.
#pragma once

#include <grpcpp/support/status.h>

#include <string>
#include <string_view>

namespace trevalon::testkit::network {

// True for 2 to 36 lower-case letters or digits, each after the first optionally preceded by one
// dash or underscore.
bool ValidID(std::string_view id);

// OK for a valid ID; else InvalidArgument "<argument> not valid: can not be empty" or
// "<argument> not valid: has wrong format. ...".
::grpc::Status CheckID(std::string_view argument, std::string_view id);

// A Status with the given code and message.
::grpc::Status StatusOf(::grpc::StatusCode code, const std::string& message);

}  // namespace trevalon::testkit::network
