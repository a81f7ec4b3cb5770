// The route tables of the development cloud, one per area.
#pragma once

#include <span>

#include "devcloud/server/api.h"
#include "devcloud/server/services.h"

namespace devcloud {

// Host side: mall accounts, order hand-over, update check, download, telemetry.
[[nodiscard]] std::span<const Route> hostRoutes();
// The collecting workstation's tracking-number uploads: pending ones out, the marketplaces' results in.
[[nodiscard]] std::span<const Route> collectorUploadRoutes();
// The collecting workstation's stock pushes, and the lines not yet published for the stock screen.
[[nodiscard]] std::span<const Route> stockPushRoutes();
// Orders, dashboard, invoices, status actions, memos, gifts, claims.
[[nodiscard]] std::span<const Route> orderRoutes();
// Product master: list, detail, save, option stock, omnichannel report.
[[nodiscard]] std::span<const Route> productRoutes();
// Product and stock operations of the ERP menus.
[[nodiscard]] std::span<const Route> erpProductRoutes();
// Sales summary, sell-through report, shared sales sheet.
[[nodiscard]] std::span<const Route> salesRoutes();
// Stock writes: option stock, forced sell-out.
[[nodiscard]] std::span<const Route> stockRoutes();
// Design records: thumbnails, image requests, deal URLs.
[[nodiscard]] std::span<const Route> designRoutes();
// The image host of a development build: /SS/, /SA/ and /static/ pictures.
[[nodiscard]] std::span<const Route> imageRoutes();
// Settings: warehouses, sheet link, staff accounts.
[[nodiscard]] std::span<const Route> settingsRoutes();
// Packing-list upload (multipart) and commit.
[[nodiscard]] std::span<const Route> packingRoutes();
// /__devcloud/: announce an update, plant faults, read back what arrived.
[[nodiscard]] std::span<const Route> testControlRoutes();

}  // namespace devcloud
