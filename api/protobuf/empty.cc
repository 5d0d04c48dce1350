#include "api/protobuf/empty.h"

#include "api/schema/descriptors.h"
#include "api/wire/engine.h"
#include "core/startup/startup.h"

namespace trevalon::api::protobuf {

Error ErrInvalidLengthEmpty;
Error ErrIntOverflowEmpty;

namespace {
constexpr wire::Package kPackage{&ErrInvalidLengthEmpty, &ErrIntOverflowEmpty};
constexpr std::string_view kFile = "google/protobuf/empty.proto";
}  // namespace

}  // namespace trevalon::api::protobuf

namespace trevalon::api::wire {

template <>
struct SchemaOf<protobuf::Empty> {
  static constexpr auto kValue =
      MakeSchema<protobuf::Empty>("Empty", protobuf::kPackage).In(protobuf::kFile, {0});
};

template class Message<protobuf::Empty>;

}  // namespace trevalon::api::wire

namespace trevalon::api::protobuf {

void Init() {
  static Startup startup;
  startup.Run("api/protobuf", [] {
    ErrInvalidLengthEmpty = Error::New("proto: negative length found during unmarshaling");
    ErrIntOverflowEmpty = Error::New("proto: integer overflow");
    wire::Register<Empty>();
    // The runtime's own file; registered here only when the build embeds its descriptor.
    if (auto compressed = schema::CompressedDescriptor(kFile); !compressed.empty()) {
      wire::RegisterFile(kFile, compressed);
    }
  });
}

}  // namespace trevalon::api::protobuf
