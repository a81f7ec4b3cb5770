// The route lists of the development cloud, one function per area.
#pragma once

#include <vector>

#include "devcloud/server/api.h"
#include "devcloud/server/services.h"

namespace devcloud {

// Host side: mall accounts, order hand-over, update check, download, telemetry.
[[nodiscard]] std::vector<Route> hostRoutes(Services& s);
// The collecting workstation's tracking-number uploads: pending ones out, the marketplaces' results in.
[[nodiscard]] std::vector<Route> collectorUploadRoutes(Services& s);
// The collecting workstation's stock pushes, and the lines not yet published for the stock screen.
[[nodiscard]] std::vector<Route> stockPushRoutes(Services& s);
// Orders, dashboard, invoices, status actions, memos, gifts, claims.
[[nodiscard]] std::vector<Route> orderRoutes(Services& s);
// Product master: list, detail, save, option stock, omnichannel report.
[[nodiscard]] std::vector<Route> productRoutes(Services& s);
// Product and stock operations of the ERP menus.
[[nodiscard]] std::vector<Route> erpProductRoutes(Services& s);
// Sales summary, sell-through report, shared sales sheet.
[[nodiscard]] std::vector<Route> salesRoutes(Services& s);
// Stock writes: option stock, forced sell-out.
[[nodiscard]] std::vector<Route> stockRoutes(Services& s);
// Design records: thumbnails, image requests, deal URLs.
[[nodiscard]] std::vector<Route> designRoutes(Services& s);
// The image host of a development build: /SS/, /SA/ and /static/ pictures.
[[nodiscard]] std::vector<Route> imageRoutes(Services& s);
// Settings: warehouses, sheet link, staff accounts.
[[nodiscard]] std::vector<Route> settingsRoutes(Services& s);
// Packing-list upload (multipart) and commit.
[[nodiscard]] std::vector<Route> packingRoutes(Services& s);
// /__devcloud/: announce an update, plant faults, read back what arrived.
[[nodiscard]] std::vector<Route> testControlRoutes(Services& s);

}  // namespace devcloud
