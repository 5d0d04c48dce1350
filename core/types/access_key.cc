/*
 * Converts an access key to and from JSON, both as text and as nlohmann trees, and looks up its
 * rights. Trees are built by ToJSON but read by way of the text reader, so a new key must be added
 * to ToJSON as well.
 */
#include "core/types/access_key.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/types/json_fields.h"

namespace trevalon::core {

namespace {

// One body serves both tree types. The order name, key, rights survives only in ordered_json;
// plain json sorts its keys.
template <class BasicJson>
void ToJSON(BasicJson& j, const AccessKey& key) {
  j = BasicJson::object();
  j["name"] = key.Name;
  j["key"] = key.Key;
  // No rights become null, not an empty array.
  if (key.Rights.empty()) {
    j["rights"] = nullptr;
  } else {
    auto rights = BasicJson::array();
    for (const Right& r : key.Rights) rights.push_back(r.String());
    j["rights"] = std::move(rights);
  }
}

}  // namespace

// Needs an equal entry in the list; no right implies another.
bool AccessKey::HasRight(const Right& right) const {
  return std::find(Rights.begin(), Rights.end(), right) != Rights.end();
}

Result<std::string> AccessKey::MarshalJSON() const { return json::Marshal(*this); }

Error AccessKey::UnmarshalJSON(std::string_view text) { return json::Unmarshal(text, *this); }

void to_json(nlohmann::json& json, const AccessKey& key) { ToJSON(json, key); }
void to_json(nlohmann::ordered_json& json, const AccessKey& key) { ToJSON(json, key); }
// Read through the JSON text, so that both forms read as the text does.
void from_json(const nlohmann::json& json, AccessKey& key) {
  // A from_json hook returns nothing, so the error leaves as an exception.
  if (auto err = key.UnmarshalJSON(json.dump()); err) throw JSONValueError(std::move(err));
}
void from_json(const nlohmann::ordered_json& json, AccessKey& key) {
  if (auto err = key.UnmarshalJSON(json.dump()); err) throw JSONValueError(std::move(err));
}

}  // namespace trevalon::core
