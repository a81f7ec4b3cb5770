// Which status actions and invoice actions an order's state allows: pure rules, one refusal text
// per order, so the page can say which orders were refused and why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devcloud {

// The status a status action gives an order in `current` state, or nullopt for an unknown action.
[[nodiscard]] std::optional<std::string> statusAfter(std::string_view action, std::string_view current);

// Why the action cannot apply to an order in `current` state; nullopt when it can.
[[nodiscard]] std::optional<std::string> refuseStatusAction(std::string_view action, std::string_view current);

// Why an invoice action cannot apply to an order in `current` state with the stored tracking number
// `stored`, given the line's new tracking number; nullopt when it can.
[[nodiscard]] std::optional<std::string> refuseInvoiceAction(std::string_view action, std::string_view current,
                                                             std::string_view stored, std::string_view tracking);

}  // namespace devcloud
