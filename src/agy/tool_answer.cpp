/*
 * Reads a run's standard output in three steps. It decodes the tool's answer object, checks that
 * the answer reports SUCCESS with a reply that is not blank, then strips fences and prose from the
 * reply and decodes the mapping. trimSpace matches Unicode white space byte by byte on its UTF-8
 * form. Each step's failure gets its own message prefix.
 */
#include "agy/tool_answer.h"

#include "json/decode.h"

namespace agy {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kFence = "```";

// Length of the white-space character that begins `s`, or 0.
std::size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // ASCII space and \t through \r take one byte; the two- and three-byte checks match the UTF-8
  // forms of the other listed characters.
  if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
  if (s.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == 0x85 || b1 == 0xA0) return 2;
  }
  if (s.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Length of the white-space character that ends `s`, or 0.
std::size_t trailingSpace(std::string_view s) {
  // Tails of 1, 2 and 3 bytes are tried. A tail counts only when the whole tail is one white-space
  // character, so the last byte of C2 A0 alone is not taken, but the pair is.
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    const std::string_view tail = s.substr(s.size() - len);
    if (leadingSpace(tail) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = leadingSpace(s)) s.remove_prefix(n);
  while (std::size_t n = trailingSpace(s)) s.remove_suffix(n);
  return s;
}

std::variant<AgyToolAnswer, std::string> decodeToolAnswer(std::string_view output) {
  Json doc;
  try {
    doc = Json::parse(output);
  } catch (const Json::exception& e) {
    return jsonErrorText(output, e);
  }
  AgyToolAnswer answer;
  // Output that is JSON null gives an empty answer, whose empty status then reads as not
  // completed.
  if (doc.is_null()) return answer;
  if (!doc.is_object()) return json::mismatchText("the tool's answer", json::kindPhrase(doc), "an object");
  for (auto [key, member] : {std::pair{"status", &AgyToolAnswer::status},
                             std::pair{"response", &AgyToolAnswer::response}, std::pair{"error", &AgyToolAnswer::error}}) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) {
      return json::mismatchText(key, json::kindPhrase(*it), "a string");
    }
    answer.*member = it->get<std::string>();
  }
  return answer;
}

std::string extractMappingText(std::string_view response) {
  std::string_view text = trimSpace(response);
  // For a reply of ```json, a newline, {"a":1}, a newline and ```, both fences go and the trim
  // leaves {"a":1}.
  if (text.substr(0, kFence.size() + 4) == "```json") text.remove_prefix(kFence.size() + 4);
  if (text.substr(0, kFence.size()) == kFence) text.remove_prefix(kFence.size());
  if (text.size() >= kFence.size() && text.substr(text.size() - kFence.size()) == kFence) {
    text.remove_suffix(kFence.size());
  }
  text = trimSpace(text);
  // Text before the first brace and after the last is dropped, so "Here: {...} done" becomes
  // {...}. Without such a pair the text is passed on whole, and it cannot decode as an object.
  const auto open = text.find('{');
  const auto close = text.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    text = text.substr(open, close - open + 1);
  }
  return std::string(text);
}

std::variant<LocalPackingColumnMapping, std::string> readAnalyzeOutput(std::string_view output) {
  auto decoded = decodeToolAnswer(output);
  if (auto* err = std::get_if<std::string>(&decoded)) return "agy JSON 응답 파싱 실패: " + *err;
  const auto& answer = std::get<AgyToolAnswer>(decoded);
  // A status other than SUCCESS and a blank reply both give the not-completed message, followed by
  // the tool's error text, which may be empty.
  if (answer.status != "SUCCESS" || trimSpace(answer.response).empty()) return "agy 분석 미완료: " + answer.error;
  auto mapping = decodeColumnMapping(extractMappingText(answer.response));
  if (auto* err = std::get_if<std::string>(&mapping)) return "컬럼 매핑 JSON 추출 실패: " + *err;
  return std::get<LocalPackingColumnMapping>(mapping);
}

}  // namespace agy
