/*
 * Tests the prompt text for sheet analysis: a fixed heading, then one line per sample row as
 * "R<index>: " followed by the row as compact JSON, at most twelve rows.
 */
#include "agy/analyze_prompt.h"

#include <gtest/gtest.h>

#include "util/strings.h"

namespace {

// The heading the prompt must begin with, character for character; it ends with the line that
// introduces the rows.
const std::string kHead =
    "Return ONLY a raw JSON object (no markdown fences, no commentary) mapping 0-based row and column indices (-1 if "
    "absent) for this Excel packing list sample.\n"
    "Required JSON keys: header_row_index, style_col, sku_col, name_col, brand_col, color_col, size_col, qty_col, "
    "tag_price_col, cost_price_col, supply_rate_col, pallet_col, box_col, restrict_col, combined_sku_in_style "
    "(boolean: true if style_col/sku_col has combined style+color+size without separate color/size columns), "
    "format_title (short Korean name).\n"
    "Sheet Sample Rows:\n";

}  // namespace

TEST(AgyPrompt, rowsAsCompactJsonArrays) {
  struct Case {
    const char* name;
    agy::SampleRows rows;
    std::string lines;
  };
  const std::vector<Case> cases{
      {"empty sample ends with the heading", {}, ""},
      {"cells kept whole, <>& escaped, Korean as UTF-8",
       {std::vector<std::string>{"품번", "A<1>&B", "say \"hi\"\\", ""}},
       R"(R0: ["품번","A\u003c1\u003e\u0026B","say \"hi\"\\",""])"
       "\n"},
      {"null row and empty row",
       {std::nullopt, std::vector<std::string>{}},
       "R0: null\nR1: []\n"},
      {"line ends and tabs inside a cell stay escaped on one line",
       {std::vector<std::string>{"a\nb\tc"}},
       "R0: [\"a\\nb\\tc\"]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(agy::buildAnalyzePrompt(c.rows), kHead + c.lines) << c.name;
}

TEST(AgyPrompt, onlyTheFirstTwelveRows) {
  agy::SampleRows rows;
  for (int i = 0; i < 30; ++i) rows.push_back(std::vector<std::string>{util::format("r%d", i)});
  std::string expected = kHead;
  // Thirty rows go in; only lines R0 to R11 come out.
  for (int i = 0; i < 12; ++i) expected += util::format("R%d: [\"r%d\"]\n", i, i);
  EXPECT_EQ(agy::buildAnalyzePrompt(rows), expected);
}
