/*
 * Describes AccessKey to the JSON code as one table of fields and leaves both directions to
 * json::Marshal and json::Unmarshal.
 */
#include "core/access_key.h"

#include <algorithm>

#include "core/json_fields.h"

namespace trevalon::core {

namespace {

using json::F;
using json::Field;
using json::Omit;

// The type text is what an error quotes: a number among the rights is reported as "of type
// []Right".
constexpr Field<AccessKey> kAccessKeyFields[] = {
    F<AccessKey, &AccessKey::Name>("name", "string"),
    F<AccessKey, &AccessKey::Key>("key", "string"),
    F<AccessKey, &AccessKey::Rights>("rights", "[]Right", Omit::kNullWhenEmpty),
};

}  // namespace

std::span<const Field<AccessKey>> AccessKey::JSONFields() { return kAccessKeyFields; }

bool AccessKey::HasRight(const Right& right) const {
  return std::find(Rights.begin(), Rights.end(), right) != Rights.end();
}

Result<std::string> AccessKey::MarshalJSON() const { return json::Marshal(*this); }

Error AccessKey::UnmarshalJSON(std::string_view text) { return json::Unmarshal(text, *this); }

}  // namespace trevalon::core
