// The JSON members of the application message records, shared by the records that embed others.
// Only the records' own .cc files include this.
#pragma once

#include "core/types/json_record.h"
#include "core/types/messages.h"

namespace trevalon::core::records_json {

void WriteLocation(json::Writer& w, const LocationMetadata& location);
void WriteMetadata(json::Writer& w, const Metadata& metadata);
void WriteDownlink(json::Writer& w, const DownlinkMessage& message);

[[nodiscard]] trevalon::Error ReadMetadata(const json::Doc& v, Metadata& metadata);
[[nodiscard]] trevalon::Error ReadDownlink(const json::Doc& v, DownlinkMessage& message);

// Reads the inline location keys; `index` is the key's place in kLocationKeys.
[[nodiscard]] trevalon::Error ReadLocationKey(std::size_t index, const json::Doc& v,
                                              LocationMetadata& location, std::string_view record);
inline constexpr std::string_view kLocationKeys[] = {"latitude", "longitude", "altitude",
                                                     "location_accuracy", "location_source"};

}  // namespace trevalon::core::records_json
