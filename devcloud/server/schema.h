// The development cloud's tables.
#pragma once

#include "devcloud/server/db.h"

namespace devcloud {

// Creates every table that is missing; existing data stays.
void createSchema(Db& db);

// Drops every table (the --reset option), so the next createSchema starts empty.
void dropSchema(Db& db);

}  // namespace devcloud
