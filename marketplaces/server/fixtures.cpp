/*
 * Generates seeded data: accounts with random keys from RAND_bytes, and orders built from fixed
 * product, name, address and memo tables with a caller-supplied mt19937_64. makeOrders builds one
 * head line of shared buyer, receiver and address fields per order and copies it into one to three
 * lines of distinct products, deriving ids from a running sequence that starts at the caller's
 * firstSeq. ensureAccounts and addNewOrders feed store.lastSeq() into that sequence and write the
 * result through store.addLines, while inCatalogue recomputes the product id formulas used here.
 */
#include "marketplaces/server/fixtures.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "util/strings.h"

namespace marketplaces {

namespace {

// Past 2^53 (9007199254740992), and odd, so a reader that goes through a double gets them wrong.
constexpr std::int64_t kCoupangBoxBase = 642538970006401429;
constexpr std::int64_t kCoupangOrderBase = 27000000000000001;

struct Product {
  const char* name;
  const char* option;
  std::int64_t price;
};

constexpr std::array<Product, 8> kProducts{{
    {"국내산 햇사과 5kg 가정용", "중과 (17~20과)", 32900},
    {"무선 블루투스 이어폰 노이즈캔슬링", "화이트", 45000},
    {"유기농 현미 10kg", "2025년산", 38500},
    {"여성 니트 가디건 봄가을", "베이지 / FREE", 27900},
    {"스테인리스 텀블러 500ml", "실버", 15800},
    {"어린이 그림책 세트 (전10권)", "기본", 54000},
    {"제주 감귤 3kg 못난이", "로얄과", 19900},
    {"캠핑용 접이식 의자", "카키", 24500},
}};

constexpr std::array<const char*, 10> kFamilyNames{"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
constexpr std::array<const char*, 10> kGivenNames{"민준", "서연", "지호", "하은", "도윤", "수빈", "예준", "지우", "현우", "유진"};

struct Address {
  const char* base;
  const char* postCode;
};

constexpr std::array<Address, 6> kAddresses{{
    {"서울특별시 강남구 테헤란로 152", "06236"},
    {"부산광역시 해운대구 센텀중앙로 79", "48058"},
    {"경기도 성남시 분당구 판교역로 235", "13494"},
    {"대구광역시 중구 동성로 30", "41940"},
    {"인천광역시 연수구 송도과학로 32", "21984"},
    {"광주광역시 서구 상무중앙로 110", "61945"},
}};

constexpr std::array<const char*, 4> kMemos{"부재 시 문 앞에 놓아주세요", "배송 전 연락 바랍니다", "경비실에 맡겨주세요", ""};

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kBcryptAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The 22nd salt character carries only two bits; these four leave the ignored bits clear, so every
// bcrypt implementation echoes the salt unchanged.
constexpr std::string_view kBcryptLastChar = ".Oeu";

template <class T>
const T& pick(const auto& list, std::mt19937_64& rng) {
  // Draws a uniform index over the whole list, so the list must not be empty; because kMemos holds
  // one empty entry among four, about one order in four has no memo.
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
}

std::string personName(std::mt19937_64& rng) {
  return std::string(pick<const char*>(kFamilyNames, rng)) + pick<const char*>(kGivenNames, rng);
}

std::string mobile(std::mt19937_64& rng, const char* prefix) {
  std::uniform_int_distribution<int> d(0, 9999);
  return util::format("%s-%04d-%04d", prefix, d(rng), d(rng));
}

// Box-level fields every line of one box or order shares.
OrderLine boxHead(const Account& a, std::int64_t paidAt, std::mt19937_64& rng) {
  OrderLine l;
  l.marketplace = a.marketplace;
  l.mName = a.mName;
  l.buyer = personName(rng);
  l.buyerPhone = mobile(rng, "010");
  // One draw in four picks a separately generated receiver name; otherwise the receiver is the
  // buyer.
  l.receiver = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? personName(rng) : l.buyer;
  // Coupang and Naver hand out safe numbers instead of the receiver's own.
  l.phone = mobile(rng, a.marketplace == kElevenSt ? "010" : "0503");
  const auto& addr = pick<Address>(kAddresses, rng);
  l.addr1 = addr.base;
  // Building number 101 to 115 and unit 101 to 2504, formatted in the Korean dong/ho pattern.
  l.addr2 = util::format("%d동 %d호", std::uniform_int_distribution<int>(101, 115)(rng),
                         std::uniform_int_distribution<int>(101, 2504)(rng));
  l.postCode = addr.postCode;
  l.memo = pick<const char*>(kMemos, rng);
  l.paidAt = paidAt;
  return l;
}

}  // namespace

std::string randomText(std::string_view alphabet, std::size_t length) {
  std::string bytes(length, '\0');
  // A RAND_bytes failure throws runtime_error instead of returning text.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1) {
    throw std::runtime_error("RAND_bytes failed");
  }
  std::string out;
  // Each random byte picks alphabet[b % size]: with the 16-character hex alphabet, byte 47 gives
  // 47 % 16 = 15, which is 'f'.
  for (unsigned char b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}

std::string firstAccountName(std::string_view marketplace) {
  if (marketplace == kCoupang) return "쿠팡 실연동";
  if (marketplace == kNaver) return "스마트스토어 실연동";
  return "11번가 실연동";
}

std::string accountName(std::string_view marketplace, int index) {
  const std::string first = firstAccountName(marketplace);
  // Index 1 and below give the bare first name; index 3 gives that name followed by " 3".
  return index <= 1 ? first : first + " " + std::to_string(index);
}

Account newAccount(std::string_view marketplace, int index) {
  Account a;
  a.marketplace = std::string(marketplace);
  a.mName = accountName(marketplace, index);
  if (marketplace == kCoupang) {
    a.vendorId = "A" + randomText(kDigits, 8);
    a.accessKey = randomText(kHex, 8) + "-" + randomText(kHex, 4) + "-" + randomText(kHex, 4) + "-" +
                  randomText(kHex, 4) + "-" + randomText(kHex, 12);
    a.secretKey = randomText(kHex, 40);
  } else if (marketplace == kNaver) {
    a.clientId = randomText(kAlnum, 22);
    // Naver's client secret is itself a bcrypt salt.
    a.clientSecret = "$2a$04$" + randomText(kBcryptAlphabet, 21) + randomText(kBcryptLastChar, 1);
  } else {
    a.apiKey = randomText(kHex, 32);
  }
  return a;
}

std::vector<OrderLine> makeOrders(const Account& a, int count, std::int64_t from, std::int64_t to, std::int64_t firstSeq,
                                  std::mt19937_64& rng) {
  std::vector<OrderLine> out;
  std::int64_t seq = firstSeq;
  std::uniform_int_distribution<std::int64_t> when(from, to);
  std::uniform_int_distribution<int> lineCount(1, 3), qty(1, 3), dice(0, 9);
  for (int i = 0; i < count; ++i) {
    OrderLine head = boxHead(a, when(rng), rng);
    // The order's ids use the sequence number its first line will take: with firstSeq 10 and two
    // lines, boxSeq is 11, the lines get seq 11 and 12, and the next order gets boxSeq 13.
    const std::int64_t boxSeq = seq + 1;
    if (a.marketplace == kCoupang) {
      // Doubling boxSeq adds an even offset, so the ids keep the odd parity of their bases that
      // the comment above relies on.
      head.boxId = std::to_string(kCoupangBoxBase + boxSeq * 2);
      head.orderId = std::to_string(kCoupangOrderBase + boxSeq * 2);
      // A tenth of the boxes were already acknowledged: a collector of ACCEPT must not see them.
      head.status = dice(rng) == 0 ? "INSTRUCT" : "ACCEPT";
    } else if (a.marketplace == kNaver) {
      head.orderId = std::to_string(2026000000000000 + boxSeq);
      head.boxId = head.orderId;
      head.status = "PAYED";
    } else {
      head.orderId = std::to_string(202600000000000 + boxSeq);
      head.boxId = std::to_string(400000000 + boxSeq);
      head.status = "COMPLETE";
    }
    const int lines = lineCount(rng);
    std::vector<std::size_t> products;
    for (int n = 0; n < lines; ++n) {
      std::size_t p = 0;
      do {
        p = std::uniform_int_distribution<std::size_t>(0, kProducts.size() - 1)(rng);
      } while (std::find(products.begin(), products.end(), p) != products.end());
      products.push_back(p);
      const Product& prod = kProducts[p];
      OrderLine l = head;
      l.seq = ++seq;
      l.productName = prod.name;
      l.optionName = prod.option;
      l.price = prod.price;
      l.qty = qty(rng);
      if (a.marketplace == kCoupang) {
        // The line id depends only on the product, so it repeats across orders, and inCatalogue
        // accepts exactly these values: product 2 gives 80000000202.
        l.lineId = std::to_string(80000000000 + static_cast<std::int64_t>(p) * 101);
        l.productId = std::to_string(13000000 + static_cast<std::int64_t>(p));
        l.sku = util::format("BV-%03zu", p + 1);
        // The second line of a several-line box is cancelled whole now and then.
        if (n == 1 && dice(rng) < 3) l.cancelCount = l.qty;
      } else if (a.marketplace == kNaver) {
        l.lineId = std::to_string(2026100000000000 + seq);
        l.productId = std::to_string(9000000000 + static_cast<std::int64_t>(p));
        l.sku = util::format("BV-%03zu", p + 1);
        // Same rule as above, but marked through the line status instead of a cancelled quantity.
        if (n == 1 && dice(rng) < 3) l.status = "CANCELED";
      } else {
        // Here the line id is the line's position within its order: 1, 2 or 3.
        l.lineId = std::to_string(n + 1);
        l.productId = std::to_string(3000000000 + static_cast<std::int64_t>(p));
        l.sku = util::format("BV-%03zu", p + 1);
      }
      out.push_back(std::move(l));
    }
  }
  return out;
}

bool inCatalogue(std::string_view marketplace, std::string_view id) {
  for (std::size_t p = 0; p < kProducts.size(); ++p) {
    const auto i = static_cast<std::int64_t>(p);
    // Must stay in step with the id formulas in makeOrders: for kCoupang the line id, and for the
    // others the product id.
    const std::int64_t expected = marketplace == kCoupang ? 80000000000 + i * 101
                                  : marketplace == kNaver ? 9000000000 + i
                                                          : 3000000000 + i;
    if (id == std::to_string(expected)) return true;
  }
  return false;
}

int ensureAccounts(Store& store, int perMarketplace, int ordersEach, std::int64_t now, std::mt19937_64& rng) {
  int made = 0;
  for (auto marketplace : kMarketplaceList) {
    for (int i = 1; i <= perMarketplace; ++i) {
      // Accounts already held are found by name and skipped, so a rerun only fills gaps and adds
      // no orders to existing accounts.
      if (store.accountByName(marketplace, accountName(marketplace, i))) continue;
      Account a = newAccount(marketplace, i);
      store.addAccount(a);
      // Paid within the last day (and not in the very last minutes), so "the last 24 hours" holds them all.
      (void)store.addLines(makeOrders(a, ordersEach, now - 86400 + 600, now - 120, store.lastSeq(), rng));
      ++made;
    }
  }
  return made;
}

std::vector<OrderLine> addNewOrders(Store& store, const Account& account, int count, std::int64_t now,
                                    std::mt19937_64& rng) {
  // from and to are both now, so every new order is paid at the current second.
  return store.addLines(makeOrders(account, count, now, now, store.lastSeq(), rng));
}

}  // namespace marketplaces
