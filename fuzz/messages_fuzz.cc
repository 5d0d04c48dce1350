// Decodes arbitrary input as one of the registered messages of every package: the input's first
// byte chooses the type (its place in the registration order, modulo the number of types), the
// rest is the message. Decoding must stay within the input (the sanitizers watch); a message that
// decodes encodes to bytes that decode to an equal message; and whatever a failed decoding leaves
// must encode, decode again and encode to the same bytes. The seeds in corpus/messages/ begin with
// the place of the type they were written for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "api/broker/init.h"
#include "api/discovery/init.h"
#include "api/gateway/init.h"
#include "api/handler/init.h"
#include "api/init.h"
#include "api/protocol/init.h"
#include "api/trace/init.h"
#include "api/wire/registry.h"

namespace wire = trevalon::api::wire;

namespace {

// A message made by a type and destroyed with it.
struct Instance {
  const wire::MessageType& type;
  void* m;
  explicit Instance(const wire::MessageType& t) : type(t), m(t.make()) {}
  ~Instance() { type.destroy(m); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

void Check(const wire::MessageType& type, std::span<const std::uint8_t> input) {
  Instance decoded(type);
  const bool ok = !type.unmarshal(decoded.m, input);
  auto first = type.marshal(decoded.m);
  if (!first.ok() || first->size() != type.size(decoded.m)) std::abort();
  Instance again(type);
  if (type.unmarshal(again.m, *first)) std::abort();
  auto second = type.marshal(again.m);
  if (!second.ok() || *second != *first) std::abort();
  // A NaN float is unequal to itself; such a message is checked by its bytes alone.
  if (ok && type.equal(decoded.m, decoded.m) && !type.equal(again.m, decoded.m)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trevalon::api::handler::Init();
  trevalon::api::broker::Init();
  trevalon::api::discovery::Init();
  trevalon::api::Init();
  trevalon::api::gateway::Init();
  trevalon::api::protocol::Init();
  trevalon::api::trace::Init();
  static const std::vector<const wire::MessageType*> kTypes = wire::RegisteredTypes();
  if (size == 0) return 0;
  Check(*kTypes[data[0] % kTypes.size()], std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
