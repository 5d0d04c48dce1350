#include "api/protobuf/empty.h"

#include "api/schema/descriptors.h"
#include "api/wire/engine.h"
#include "core/startup/startup.h"

namespace trevalon::api::protobuf {

Error ErrInvalidLengthEmpty;
Error ErrIntOverflowEmpty;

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

void Init() {
  static Startup startup;
  startup.Run("api/protobuf", [] {
    wire::SetDecodingErrors(ErrInvalidLengthEmpty, ErrIntOverflowEmpty);
    wire::Register<Empty>();
    // The runtime's own file; registered here only when the build embeds its descriptor.
    if (auto compressed = schema::CompressedDescriptor(kFile); !compressed.empty()) {
      wire::RegisterFile(kFile, compressed);
    }
  });
}

}  // namespace trevalon::api::protobuf
