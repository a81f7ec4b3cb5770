// Page records that the cloud keeps whole (bundles, templates, rules, design records, settings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devcloud/server/db.h"

namespace devcloud {

// Stores the record under its kind and key, replacing an earlier one with the same key; gives the
// record's version: 1 when new, one more than the stored version otherwise.
std::int64_t saveRecord(Db& db, std::string_view kind, std::string_view key, std::string_view body,
                        std::string_view mode, std::string_view actor, std::string_view now);

}  // namespace devcloud
