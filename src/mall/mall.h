// The mall account record as the cloud server lists it, and its strict JSON reading.
#pragma once

#include <cstdint>
#include <string>

#include "json/encode.h"

namespace mall {

// One linked marketplace account. The password, API key and seller id ride along for an adapter
// that talks to a live marketplace; nothing in this program writes them anywhere.
struct Mall {
  std::string mName;       // "m_name": display name; becomes the mall name of collected orders
  std::string scmName;     // "scm_name": platform name, first input of adapter resolution
  std::string mid;         // "mid": seller id at the marketplace (secret)
  std::string mpwd;        // "mpwd": password at the marketplace (secret)
  std::string mapiKey;     // "mapikey": API key issued to the seller (secret)
  std::string mType;       // "m_type": marketplace type code, second input of adapter resolution
  std::int64_t mgAmount = 0;    // "m_gamount"
  std::string mState;           // "m_state"
  std::int64_t mRatio = 0;      // "m_ratio"
  std::int64_t mStockType = 0;  // "m_stock_type"
  std::string syncStatus;       // "sync_status"
  std::string syncMethod;       // "sync_method"
  std::string errorReason;      // "error_reason"
  std::string actionGuide;      // "action_guide"
};

// Reads one account record; null gives the empty record. A member of the wrong JSON type fails
// with an error that names the member but never its value.
[[nodiscard]] bool decodeMall(const json::Sorted& value, Mall& out, std::string* error);

}  // namespace mall
