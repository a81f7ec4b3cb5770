/*
 * Decides whether a mall name is known, from a fixed channel list or the database, and measures
 * option names in the malls' length units.
 */
#include "devcloud/products/mall_names.h"

#include <string_view>

namespace devcloud {

namespace {

constexpr std::string_view kListingChannels[] = {"쿠팡",       "스마트스토어", "11번가",   "G마켓2.0",         "옥션2.0",
                                                 "롯데ON",     "SSG(신세계)",  "CJ온스타일", "하프클럽",         "패션플러스",
                                                 "지그재그(포스티)", "LF몰", "티딜"};

}  // namespace

bool isKnownMall(Db& db, const std::string& name) {
  for (auto c : kListingChannels) {
    if (c == name) return true;
  }
  return db.queryOne("SELECT 1 FROM malls WHERE m_name = ?1 OR scm_name = ?1", {name}) ||
         db.queryOne("SELECT 1 FROM channel_prices WHERE mall_name = ?", {name});
}

int optionByteLength(const std::string& utf8) {
  int n = 0;
  for (unsigned char c : utf8) {
    if (c < 0x80) {
      n += 1;
    } else if (c >= 0xF0) {
      n += 4;  // a surrogate pair
    } else if (c >= 0xC0) {
      n += 2;
    }  // continuation bytes add nothing
  }
  return n;
}

}  // namespace devcloud
