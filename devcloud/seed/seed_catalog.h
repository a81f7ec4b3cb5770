// The sample product catalogue of the development cloud: about 200 products whose brands and code
// suffixes exercise the warehouse rules, with colour and size options, barcodes, stock (some sold
// out), pictures and detail pages. Generated from a fixed seed, so every fresh database is alike.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace devcloud {

struct SeedOption {
  std::string goname;  // colour, or "기본"
  std::string goption;
  std::int64_t stock = 0;
};

struct SeedProduct {
  std::string gid;
  std::string gmodel;
  std::string brand;
  std::string name;
  std::int64_t priceRetail = 0;
  std::int64_t priceSelling = 0;
  std::int64_t priceCost = 0;
  std::string warehouseCode;  // "" leaves it to the warehouse rules
  std::string state = "Y";
  std::string photoPath;      // with "{{IMG}}" for the image host
  std::string descHtml;
  int regDaysAgo = 0;
  std::int64_t sold30d = 0;
  std::vector<SeedOption> options;
  std::vector<std::pair<std::string, std::int64_t>> channelPrices;
};

[[nodiscard]] std::vector<SeedProduct> seedCatalog(std::mt19937& rng);

}  // namespace devcloud
