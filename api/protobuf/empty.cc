/*
 * Gives the field-less google.protobuf.Empty its wire table and its registration step, which
 * Init() runs after it has set the two error values.
 */
#include "api/protobuf/empty.h"

#include "api/protobuf/init.h"
#include "api/wire/engine.h"

namespace trevalon::api::protobuf {

namespace {
// Holds the addresses of the error values, since Init() assigns them at run time.
constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthEmpty,
                                 .int_overflow = &ErrIntOverflowEmpty,
                                 .file = kEmptyFile,
                                 .name = "google.protobuf"};
}  // namespace

}  // namespace trevalon::api::protobuf

namespace trevalon::api::wire {

TREVALON_TABLE(protobuf::Empty, protobuf::kPackage);

}  // namespace trevalon::api::wire

namespace trevalon::api::protobuf {

void internal::RegisterEmptyMessages() { wire::Register<Empty>(); }

}  // namespace trevalon::api::protobuf
