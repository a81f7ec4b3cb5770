// The three marketplace adapters of this version. None talks to a marketplace: Coupang and Naver
// now and then invent one order from their sample tables, 11st never has orders, and stock pushes
// are acknowledged line by line.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "mall/mall_adapter.h"
#include "mall/random_source.h"
#include "net/client/http_client.h"

namespace mall {

struct SampleProduct {
  const char* productCode;
  const char* title;
  const char* option;
  double unitPrice;
};

struct SampleBuyer {
  const char* name;
  const char* phone;
  const char* address;
};

// What an order-producing adapter draws from.
struct SampleOrderTables {
  const char* orderTag;  // "CP", "NV": the middle part of the order number
  std::span<const SampleProduct> products;
  std::span<const SampleBuyer> buyers;
  int minutesBack;  // ordered-at lies 0 .. minutesBack-1 whole minutes before now
};

[[nodiscard]] const SampleOrderTables& coupangSamples();
[[nodiscard]] const SampleOrderTables& naverSamples();

// Draws, in this order: whether an order came (about 40 % of calls), product, buyer, quantity,
// order number, minutes back. Gives no order or one.
[[nodiscard]] std::vector<OrderItem> drawSampleOrder(const SampleOrderTables& tables, const Mall& account,
                                                     RandomSource& random, TimePoint now);

// Shared shape of the simulated adapters: an HTTP client held for a live marketplace interface
// (never used here) and the random source the samples come from.
class SimulatedAdapter : public MallAdapter {
 public:
  static constexpr std::chrono::seconds kRequestTimeout{10};

  Outcome<std::vector<InvoiceResult>> uploadInvoices(const util::Context& ctx, const Mall& account,
                                                     const std::vector<InvoiceItem>& items) override;

 protected:
  explicit SimulatedAdapter(RandomSource& random) : random_(random), client_(net::makeSystemHttpClient()) {}
  RandomSource& random_;

 private:
  std::shared_ptr<net::HttpClient> client_;
};

class CoupangAdapter final : public SimulatedAdapter {
 public:
  explicit CoupangAdapter(RandomSource& random = RandomSource::global()) : SimulatedAdapter(random) {}
  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  std::string getMallType() const override { return "COUPANG"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
};

class NaverCommerceAdapter final : public SimulatedAdapter {
 public:
  explicit NaverCommerceAdapter(RandomSource& random = RandomSource::global()) : SimulatedAdapter(random) {}
  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  std::string getMallType() const override { return "NAVER_SMARTSTORE"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
};

class ElevenStreetAdapter final : public SimulatedAdapter {
 public:
  explicit ElevenStreetAdapter(RandomSource& random = RandomSource::global()) : SimulatedAdapter(random) {}
  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  std::string getMallType() const override { return "11ST"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
};

[[nodiscard]] std::shared_ptr<MallAdapter> newCoupangAdapter();
[[nodiscard]] std::shared_ptr<MallAdapter> newNaverCommerceAdapter();
[[nodiscard]] std::shared_ptr<MallAdapter> newElevenStreetAdapter();

}  // namespace mall
