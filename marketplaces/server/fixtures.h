// The stand-in's seller accounts and their orders: random keys per fresh database, and orders
// with Korean names and addresses, several pages per account, ids past 2^53 (Coupang), boxes of
// several lines and cancelled lines.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "marketplaces/server/store.h"

namespace marketplaces {

// The first live account of each marketplace, as the development cloud seeds it.
[[nodiscard]] std::string firstAccountName(std::string_view marketplace);
// "<first name>" for index 1, "<first name> N" after it.
[[nodiscard]] std::string accountName(std::string_view marketplace, int index);

// An account with fresh random keys (OpenSSL RAND_bytes), in the shapes the marketplaces issue.
[[nodiscard]] Account newAccount(std::string_view marketplace, int index);

// `count` orders (boxes / orders) of the account paid between `from` and `to` (epoch seconds), in
// the account's marketplace's shape; their `seq` is left 0 for the store to number, ids derive
// from `firstSeq` so they stay unique in the database.
[[nodiscard]] std::vector<OrderLine> makeOrders(const Account& account, int count, std::int64_t from, std::int64_t to,
                                                std::int64_t firstSeq, std::mt19937_64& rng);

// Makes the accounts 1..perMarketplace of every marketplace that the database does not hold yet,
// each with `ordersEach` orders paid within the last 24 hours. Returns how many it made.
int ensureAccounts(Store& store, int perMarketplace, int ordersEach, std::int64_t now, std::mt19937_64& rng);

// Adds `count` orders paid now to one account; returns the lines written.
std::vector<OrderLine> addNewOrders(Store& store, const Account& account, int count, std::int64_t now,
                                    std::mt19937_64& rng);

// Whether the id is one of the catalogue's products (Naver, 11st: the product number; Coupang: the
// vendor item id) in the marketplace's shape. Every account sells the whole catalogue, whether or
// not it has an order of a product yet, so stock can be set for any of them.
[[nodiscard]] bool inCatalogue(std::string_view marketplace, std::string_view id);

// `length` characters of `alphabet` from OpenSSL RAND_bytes (keys and tokens).
[[nodiscard]] std::string randomText(std::string_view alphabet, std::size_t length);

inline constexpr std::string_view kMarketplaceList[] = {kCoupang, kNaver, kElevenSt};

}  // namespace marketplaces
