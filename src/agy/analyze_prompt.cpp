/*
 * Builds the text sent to the tool for one sheet: fixed instructions naming the JSON keys wanted,
 * then one line per sample row, capped at kMaxPromptRows rows.
 */
#include "agy/analyze_prompt.h"

#include "json/encode.h"
#include "util/strings.h"

namespace agy {

std::string buildAnalyzePrompt(const SampleRows& rows) {
  std::string prompt =
      "Return ONLY a raw JSON object (no markdown fences, no commentary) mapping 0-based row and column indices "
      "(-1 if absent) for this Excel packing list sample.\n"
      "Required JSON keys: header_row_index, style_col, sku_col, name_col, brand_col, color_col, size_col, qty_col, "
      "tag_price_col, cost_price_col, supply_rate_col, pallet_col, box_col, restrict_col, combined_sku_in_style "
      "(boolean: true if style_col/sku_col has combined style+color+size without separate color/size columns), "
      "format_title (short Korean name).\n"
      "Sheet Sample Rows:\n";
  // With 20 rows given, only R0 through R11 are written; with 3 rows, R0 to R2.
  const std::size_t maxR = std::min(rows.size(), kMaxPromptRows);
  for (std::size_t i = 0; i < maxR; ++i) {
    // A null row is written as the bare word null, so the R numbers stay aligned with sheet order.
    std::string cells = "null";
    if (rows[i]) {
      json::Ordered array = json::Ordered::array();
      for (const auto& cell : *rows[i]) array.push_back(cell);
      cells = json::encode(array);
    }
    prompt += 'R';
    prompt += std::to_string(i);
    prompt += ": ";
    prompt += cells;
    prompt += '\n';
  }
  return prompt;
}

}  // namespace agy
