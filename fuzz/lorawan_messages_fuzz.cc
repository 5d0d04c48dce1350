// Decodes arbitrary input as every registered lorawan message. Decoding must stay within the input
// (the sanitizers watch), and whatever it leaves must encode, decode again and encode to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "api/protocol/lorawan/init.h"
#include "api/wire/registry.h"

namespace wire = trevalon::api::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trevalon::api::protocol::lorawan::Init();
  const std::span<const std::uint8_t> input(data, size);
  for (const wire::MessageType* type : wire::RegisteredTypes()) {
    void* m = type->make();
    (void)type->unmarshal(m, input);
    auto first = type->marshal(m);
    void* again = type->make();
    if (!first.ok() || type->unmarshal(again, *first)) std::abort();
    auto second = type->marshal(again);
    if (!second.ok() || *second != *first) std::abort();
    type->destroy(again);
    type->destroy(m);
  }
  return 0;
}
