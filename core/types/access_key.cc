#include "core/types/access_key.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/types/json_record.h"

namespace trevalon::core {

namespace {

constexpr std::string_view kRecord = "AccessKey";
constexpr std::string_view kKeys[] = {"name", "key", "rights"};

Error ReadRights(const json::Doc& v, std::vector<Right>& out) {
  const json::Target target{kRecord, "rights", "[]Right"};
  if (v.is_null()) {
    out.clear();
    return Error();
  }
  if (!v.is_array()) return json::CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(), target);
  std::vector<Right> rights;
  rights.reserve(v.size());
  for (const auto& element : v) {
    std::string name;
    if (auto err = json::ReadString(element, name, target); err) return err;
    rights.emplace_back(std::move(name));
  }
  out = std::move(rights);
  return Error();
}

Error Read(const json::Doc& v, AccessKey& key) {
  if (v.is_null()) return Error();
  if (!v.is_object()) return json::NotAnObject(v, kRecord);
  for (const auto& [name, value] : v.items()) {
    Error err;
    switch (json::FindField(kKeys, name)) {
      case 0:
        err = json::ReadString(value, key.Name, {kRecord, "name", "string"});
        break;
      case 1:
        err = json::ReadString(value, key.Key, {kRecord, "key", "string"});
        break;
      case 2:
        err = ReadRights(value, key.Rights);
        break;
      default:
        break;
    }
    if (err) return err;
  }
  return Error();
}

template <class BasicJson>
void ToJSON(BasicJson& j, const AccessKey& key) {
  j = BasicJson::object();
  j["name"] = key.Name;
  j["key"] = key.Key;
  if (key.Rights.empty()) {
    j["rights"] = nullptr;
  } else {
    auto rights = BasicJson::array();
    for (const Right& r : key.Rights) rights.push_back(r.String());
    j["rights"] = std::move(rights);
  }
}

}  // namespace

bool AccessKey::HasRight(const Right& right) const {
  return std::find(Rights.begin(), Rights.end(), right) != Rights.end();
}

Result<std::string> AccessKey::MarshalJSON() const {
  json::Writer w;
  w.BeginObject();
  w.Key("name");
  w.String(Name);
  w.Key("key");
  w.String(Key);
  w.Key("rights");
  if (Rights.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const Right& r : Rights) w.String(r.String());
    w.EndArray();
  }
  w.EndObject();
  return w.Finish();
}

Error AccessKey::UnmarshalJSON(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  return Read(*doc, *this);
}

void to_json(nlohmann::json& json, const AccessKey& key) { ToJSON(json, key); }
void to_json(nlohmann::ordered_json& json, const AccessKey& key) { ToJSON(json, key); }
void from_json(const nlohmann::json& json, AccessKey& key) { from_json(json::Doc(json), key); }
void from_json(const nlohmann::ordered_json& json, AccessKey& key) {
  if (auto err = Read(json, key); err) throw JSONValueError(std::move(err));
}

}  // namespace trevalon::core
