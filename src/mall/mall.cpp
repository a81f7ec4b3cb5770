// Strict JSON reading of the mall account record.
#include "mall/mall.h"

#include "json/decode.h"

namespace mall {

bool decodeMall(const json::Sorted& value, Mall& out, std::string* error) {
  // The reader is checked once, after every member has been asked for under its JSON key.
  json::ObjectReader r(value, "Mall");
  r.text("m_name", out.mName);
  r.text("scm_name", out.scmName);
  r.text("mid", out.mid);
  r.text("mpwd", out.mpwd);
  r.text("mapikey", out.mapiKey);
  r.text("m_type", out.mType);
  r.integer("m_gamount", out.mgAmount);
  r.text("m_state", out.mState);
  r.integer("m_ratio", out.mRatio);
  r.integer("m_stock_type", out.mStockType);
  r.text("sync_status", out.syncStatus);
  r.text("sync_method", out.syncMethod);
  r.text("error_reason", out.errorReason);
  r.text("action_guide", out.actionGuide);
  // error is written only on failure, so a caller must pass a non-null pointer for that case.
  if (!r.ok()) *error = r.error();
  return r.ok();
}

}  // namespace mall
