// The marketplace keys' pure rules: reading the page's save, what may be shown of a stored value,
// where the keys land in the account record, and the keys file's document.
#include "mall/keys/mall_keys.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "mall/keys/key_store.h"

namespace {

// A value planted in bad saves and stored keys. Refusal messages are checked never to contain it,
// while the listing may show only its last four characters, "7f3a".
constexpr const char* kCanary = "SECRET-CANARY-7f3a";

}  // namespace

// Each case is one save body, as the page posts it, and the whole MallKeys it must give. When the
// body names no marketplace, the marketplace is chosen by which key fields are present.
TEST(MallKeys, readsASaveOfEachMarketplace) {
  struct Case {
    const char* name;
    const char* body;
    // Read from the cases, the nine values run: marketplace, m_name, vendor_id, access_key,
    // secret_key, client_id, client_secret, account_id, api_key. Fields of other marketplaces stay
    // empty strings.
    mall::MallKeys want;
  };
  // The trimming case strips blanks, tabs and line ends from key values ("\tak\r\n" becomes "ak")
  // but keeps m_name " 쿠팡 " unchanged. An account_id of only blanks becomes empty rather than
  // being refused.
  const std::array cases{
      Case{"coupang by its fields",
           R"({"m_name":"쿠팡 실연동","vendor_id":"A00012345","access_key":"ak-1","secret_key":"sk-1"})",
           {"COUPANG", "쿠팡 실연동", "A00012345", "ak-1", "sk-1", "", "", "", ""}},
      Case{"naver without the seller id",
           R"({"m_name":"스토어","client_id":"cid","client_secret":"$2a$04$abc"})",
           {"NAVER_SMARTSTORE", "스토어", "", "", "", "cid", "$2a$04$abc", "", ""}},
      Case{"naver with the seller id, marketplace named",
           R"({"m_name":"스토어","marketplace":"NAVER_SMARTSTORE","client_id":"cid","client_secret":"cs",)"
           R"("account_id":"seller-9"})",
           {"NAVER_SMARTSTORE", "스토어", "", "", "", "cid", "cs", "seller-9", ""}},
      Case{"11st", R"({"m_name":"11번가 실연동","api_key":"k11"})",
           {"11ST", "11번가 실연동", "", "", "", "", "", "", "k11"}},
      Case{"values trimmed, the name kept as listed",
           "{\"m_name\":\" 쿠팡 \",\"vendor_id\":\" A1 \",\"access_key\":\"\\tak\\r\\n\",\"secret_key\":\"sk \"}",
           {"COUPANG", " 쿠팡 ", "A1", "ak", "sk", "", "", "", ""}},
      Case{"an empty optional seller id",
           R"({"m_name":"n","client_id":"c","client_secret":"s","account_id":"  "})",
           {"NAVER_SMARTSTORE", "n", "", "", "", "c", "s", "", ""}},
  };
  for (const auto& c : cases) {
    auto parsed = mall::parseKeysBody(c.body);
    // gtest streams the message only when the assertion fails, so std::get<std::string> runs only
    // when the refusal text is really there. ASSERT stops the test before the std::get below could
    // meet the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<mall::MallKeys>(parsed)) << c.name << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<mall::MallKeys>(parsed), c.want) << c.name;
  }
}

// Every bad body must come back as a message naming the field or problem, without the planted
// value. This holds even where the value sits in the marketplace member, an unknown member's name
// or beside a control character.
TEST(MallKeys, refusesABadSaveNamingTheFieldAndNeverItsValue) {
  struct Case {
    const char* name;
    std::string body;
    const char* mentions;  // the message names this
  };
  // A blank secret key is expected to be named by its label "Secret Key", while a missing one is
  // named by its member name secret_key. Both wordings are therefore checked.
  const std::string c = kCanary;
  const std::array cases{
      Case{"not JSON", "{\"m_name\":", "JSON"},
      Case{"an array", "[]", "JSON"},
      Case{"no name", R"({"api_key":")" + c + "\"}", "m_name"},
      Case{"empty name", R"({"m_name":"","api_key":")" + c + "\"}", "m_name"},
      Case{"name not a string", R"({"m_name":7,"api_key":")" + c + "\"}", "m_name"},
      Case{"control character in the name", "{\"m_name\":\"a\\u0001\",\"api_key\":\"" + c + "\"}", "m_name"},
      Case{"no key fields", R"({"m_name":"n"})", "항목이 없습니다"},
      Case{"missing secret key", R"({"m_name":"n","vendor_id":"v","access_key":")" + c + "\"}", "secret_key"},
      Case{"blank secret key", R"({"m_name":"n","vendor_id":"v","access_key":"a","secret_key":"  "})", "Secret Key"},
      Case{"missing vendor id", R"({"m_name":"n","access_key":"a","secret_key":")" + c + "\"}", "업체코드"},
      Case{"missing naver secret", R"({"m_name":"n","client_id":")" + c + "\"}", "client_secret"},
      Case{"named marketplace without its fields", R"({"m_name":"n","marketplace":"11ST"})", "api_key"},
      Case{"fields of two marketplaces",
           R"({"m_name":"n","api_key":"k","vendor_id":"v","access_key":"a","secret_key":")" + c + "\"}", "한 마켓"},
      Case{"fields of another marketplace than named",
           R"({"m_name":"n","marketplace":"COUPANG","api_key":")" + c + "\"}",
           "api_key"},
      Case{"unknown marketplace", R"({"m_name":"n","marketplace":")" + c + R"(","api_key":"k"})", "marketplace"},
      Case{"unknown field", R"({"m_name":"n","secretKey":")" + c + "\"}", "secretKey"},
      Case{"a value pasted as a member name", R"({"m_name":"n",")" + c + R"(":"x"})", "알 수 없는 항목"},
      Case{"key not a string", R"({"m_name":"n","api_key":12345678})", "api_key"},
      Case{"control character inside a key", "{\"m_name\":\"n\",\"api_key\":\"" + c + "\\u0000x\"}", "api_key"},
      Case{"DEL inside a key", "{\"m_name\":\"n\",\"api_key\":\"" + c + "\\u007f\"}", "api_key"},
  };
  for (const auto& k : cases) {
    auto parsed = mall::parseKeysBody(k.body);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << k.name;
    const auto& message = std::get<std::string>(parsed);
    EXPECT_NE(message.find(k.mentions), std::string::npos) << k.name << ": " << message;
    // The search is for "CANARY" rather than the whole planted value. An echo that repeats only
    // part of the value, as long as that part includes the word, also fails.
    EXPECT_EQ(message.find("CANARY"), std::string::npos) << k.name << ": " << message;
  }
}

// lastFour gives the final four characters only when the value is longer than four, so four or
// fewer shows nothing. Length counts UTF-8 characters: "가나다라마" is five characters and fifteen
// bytes, and yields "나다라마".
TEST(MallKeys, lastFourNeverShowsAWholeValue) {
  struct Case {
    const char* value;
    const char* shown;
  };
  constexpr std::array cases{
      Case{"", ""},
      Case{"abc", ""},
      Case{"abcd", ""},          // four characters: all of it, so nothing
      Case{"abcde", "bcde"},
      Case{"A00012345", "2345"},
      Case{"가나다라", ""},      // counted in characters, not bytes
      Case{"가나다라마", "나다라마"},
      Case{"x키abc", "키abc"},   // never cuts a character in two
  };
  // The case value is printed on failure so the failing input is named.
  for (const auto& c : cases) EXPECT_EQ(mall::lastFour(c.value), c.shown) << c.value;
}

// Each record starts with cloud values, so a case shows which of mid, mpwd and mapiKey applyKeys
// overwrites. COUPANG maps vendor_id, secret_key and access_key onto them. NAVER_SMARTSTORE maps
// account_id, client_secret and client_id, blanking mid when account_id is empty. An 11ST save
// replaces only mapiKey.
TEST(MallKeys, applyKeysFillsTheMembersTheLiveAdaptersRead) {
  struct Case {
    const char* name;
    mall::MallKeys keys;
    const char *mid, *mpwd, *mapiKey;
  };
  const std::array cases{
      Case{"coupang", {"COUPANG", "n", "A0001", "ak", "sk", "", "", "", ""}, "A0001", "sk", "ak"},
      Case{"naver SELF", {"NAVER_SMARTSTORE", "n", "", "", "", "cid", "cs", "", ""}, "", "cs", "cid"},
      Case{"naver SELLER", {"NAVER_SMARTSTORE", "n", "", "", "", "cid", "cs", "acct", ""}, "acct", "cs", "cid"},
      Case{"11st keeps the record's own id and password", {"11ST", "n", "", "", "", "", "", "", "k11"}, "cloud-mid",
           "cloud-pwd", "k11"},
  };
  for (const auto& c : cases) {
    mall::Mall account;
    account.mid = "cloud-mid";
    account.mpwd = "cloud-pwd";
    account.mapiKey = "cloud-key";
    mall::applyKeys(c.keys, account);
    EXPECT_EQ(account.mid, c.mid) << c.name;
    EXPECT_EQ(account.mpwd, c.mpwd) << c.name;
    EXPECT_EQ(account.mapiKey, c.mapiKey) << c.name;
  }
}

// Each listing entry carries name, marketplace and a last4 object holding only that marketplace's
// fields. "A00012345" yields "2345" and "client-1" yields "nt-1". Values of four characters or
// fewer, such as "cs" and the empty account_id, show as "".
TEST(MallKeys, listingShowsLastFourOfTheMarketplaceFieldsOnly) {
  const std::vector<mall::MallKeys> keys{
      {"COUPANG", "쿠팡", "A00012345", "ab12ab12", std::string(kCanary), "", "", "", ""},
      {"NAVER_SMARTSTORE", "스토어", "", "", "", "client-1", "cs", "", ""},
  };
  // Comparing the dumped text fixes member order as well as values, and shows no whole stored
  // value leaks into the listing.
  EXPECT_EQ(mall::keysListing(keys).dump(),
            R"({"keys":[{"m_name":"쿠팡","marketplace":"COUPANG","last4":{"vendor_id":"2345","access_key":"ab12",)"
            R"("secret_key":"7f3a"}},{"m_name":"스토어","marketplace":"NAVER_SMARTSTORE","last4":{"client_id":"nt-1",)"
            R"("client_secret":"","account_id":""}}]})");
}

// First a round trip, where keysDocument's output must read back equal. Then each damaged document
// must be refused.
TEST(MallKeys, documentReadsBackAndRefusesDamage) {
  const std::vector<mall::MallKeys> keys{
      {"COUPANG", "쿠팡", "A1", "ak", "sk", "", "", "", ""},
      {"11ST", "11번가", "", "", "", "", "", "", "k"},
  };
  std::vector<mall::MallKeys> back;
  ASSERT_TRUE(mall::readKeysDocument(mall::keysDocument(keys), back));
  EXPECT_EQ(back, keys);

  struct Case {
    const char* name;
    const char* doc;
  };
  // A document must be an object with the integer version 1 and a keys list, and every entry must
  // be valid. One COUPANG entry lacking secret_key, or one unknown marketplace, refuses the whole
  // document.
  constexpr std::array damaged{
      Case{"not an object", "[]"},
      Case{"no version", R"({"keys":[]})"},
      Case{"another version", R"({"version":2,"keys":[]})"},
      Case{"version as text", R"({"version":"1","keys":[]})"},
      Case{"keys not a list", R"({"version":1,"keys":{}})"},
      Case{"entry without its secret",
           R"({"version":1,"keys":[{"m_name":"n","marketplace":"COUPANG","vendor_id":"v","access_key":"a"}]})"},
      Case{"unknown marketplace", R"({"version":1,"keys":[{"m_name":"n","marketplace":"GMARKET"}]})"},
      Case{"name not text", R"({"version":1,"keys":[{"m_name":1,"marketplace":"11ST","api_key":"k"}]})"},
  };
  for (const auto& c : damaged) {
    // The output starts with one entry so the size check proves a refused document leaves it
    // untouched, neither cleared nor partly filled.
    std::vector<mall::MallKeys> out{keys.front()};
    EXPECT_FALSE(mall::readKeysDocument(nlohmann::json::parse(c.doc), out)) << c.name;
    EXPECT_EQ(out.size(), 1u) << c.name << ": left as it was";
  }
}

// The store keeps what it last read, so the collector's lookup of every account each cycle does not
// unseal and parse the whole file again; a file changed, damaged or removed by another hand must
// still be what the next lookup sees.
TEST(KeyStore, followsItsFileWhenAnotherHandChangesIt) {
  namespace fs = std::filesystem;
  // A folder named by process id keeps concurrent runs apart. remove_all first clears anything a
  // crashed run left behind.
  const fs::path dir = fs::temp_directory_path() / ("key-store-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "mall_keys.json").string();
  const mall::MallKeys a{"11ST", "a", "", "", "", "", "", "", "key-a"};
  const mall::MallKeys b{"11ST", "b", "", "", "", "", "", "", "key-b"};
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto writeBytes = [&](const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };

  // put returns an empty optional on success and a value on failure, as this ASSERT_FALSE and the
  // has_value check after the damage show.
  mall::KeyStore store(file);
  ASSERT_FALSE(store.put(a));
  ASSERT_EQ(store.find("a"), a);
  // The bytes holding only "a" are kept, to be written back later as another hand would.
  const std::string withA = bytes();

  mall::KeyStore other(file);  // e.g. the settings route's store while the collector holds this one
  // remove's success is its first alternative, so an index() of zero passes.
  ASSERT_FALSE(other.remove("a").index());
  ASSERT_FALSE(other.put(b));
  // The first store must see the other store's change instead of answering from what it held after
  // putting "a".
  EXPECT_FALSE(store.find("a")) << "removed by the other store";
  EXPECT_EQ(store.find("b"), b);

  // A truncated document: the store must read it as holding nothing and refuse to write over it.
  writeBytes("{\"version\":1,\"keys\":[");
  EXPECT_FALSE(store.find("b")) << "a damaged file holds no keys";
  EXPECT_TRUE(store.put(a).has_value()) << "and is never written over";

  // These are the very bytes this store wrote after putting "a". It must still drop "b" and find
  // "a".
  writeBytes(withA);
  EXPECT_EQ(store.find("a"), a) << "the earlier bytes again";
  EXPECT_FALSE(store.find("b"));

  // An empty file and a missing file both read as no keys. A put after the removal creates the
  // file again.
  writeBytes("");
  EXPECT_FALSE(store.find("a")) << "an empty file is an empty store";
  fs::remove(file);
  EXPECT_FALSE(store.find("a")) << "no file is an empty store";
  ASSERT_FALSE(store.put(b));
  EXPECT_EQ(store.find("b"), b);
  fs::remove_all(dir);
}
