// The request text handed to the Antigravity CLI for one sheet sample.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace agy {

// Rows of cell texts in sheet order; a row that arrived as JSON null stays nullopt.
using SampleRows = std::vector<std::optional<std::vector<std::string>>>;

// Rows after the twelfth are left out of the prompt.
inline constexpr std::size_t kMaxPromptRows = 12;

// The fixed instructions, then one "R<n>: <cells as a compact JSON array>" line per row.
[[nodiscard]] std::string buildAnalyzePrompt(const SampleRows& rows);

}  // namespace agy
