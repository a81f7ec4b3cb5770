// Sales figures computed from the stored orders: the summary per day, mall and brand, and each
// product's sales of the last 30 days. Only live (PROD) orders count, and only sold lines
// (no gifts, no zero-price lines).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "devcloud/server/db.h"

namespace devcloud {

struct SalesQuery {
  std::string dateFrom;  // "YYYY-MM-DD", inclusive; "" for no bound
  std::string dateTo;    // "YYYY-MM-DD", inclusive; "" for no bound
  std::string brand;     // part of the brand; "" for all
  std::string mall;      // part of the mall's name; "" for all
  std::string status;    // one order status; "ALL" or "" for all
};

struct SalesRow {
  std::string day, mall, brand;
  std::int64_t orderCount = 0, soldQty = 0, claims = 0;
  double list = 0, paid = 0, fee = 0;
};

struct SalesFigures {
  std::vector<SalesRow> rows;  // newest day first, then mall and brand
  SalesRow totals;             // claims counted once per order, however many rows it spans
};

// Cancelled and sold-out-closed orders add no sale, only their cancellation to the claim count.
[[nodiscard]] SalesFigures salesFigures(Db& db, const SalesQuery& q);

struct SellThrough {
  std::string gid, brand, name;
  std::int64_t originPrice = 0, sold = 0, stock = 0;
  std::optional<std::int64_t> averagePrice;  // per unit sold, when anything sold
};

// Products matching the keyword (code, model, name or brand), newest first, with the units that
// live orders of the 30 days before `now` sold and the average price they sold at.
[[nodiscard]] std::vector<SellThrough> sellThroughItems(Db& db, const std::string& keyword, std::time_t now);

}  // namespace devcloud
