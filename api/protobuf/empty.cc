#include "api/protobuf/empty.h"

#include "api/protobuf/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/engine.h"

namespace trevalon::api::protobuf {

namespace {
constexpr std::string_view kFile = "google/protobuf/empty.proto";
constexpr wire::Package kPackage{
    .invalid_length = &ErrInvalidLengthEmpty, .int_overflow = &ErrIntOverflowEmpty, .file = kFile};
}  // namespace

}  // namespace trevalon::api::protobuf

namespace trevalon::api::wire {

template <>
struct SchemaOf<protobuf::Empty> {
  static constexpr auto kValue = MakeSchema<protobuf::Empty>("Empty", protobuf::kPackage);
};

template struct Engine<protobuf::Empty>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protobuf {

void internal::RegisterEmptyMessages() {
  wire::Register<Empty>();
  // The runtime's own file; registered here only when the build embeds its descriptor.
  if (auto compressed = schema::CompressedDescriptor(kFile); !compressed.empty()) {
    wire::RegisterFile(kFile, compressed);
  }
}

}  // namespace trevalon::api::protobuf
