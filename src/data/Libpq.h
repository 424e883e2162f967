#pragma once

#include "data/Database.h"

#include <libpq-fe.h>

// A connection of libpq's own to a server database, beside the driver's:
// for what the driver hides (why a connection failed) and for raw
// measurements. Never nullptr; check PQstatus, end it with PQfinish.
// `connectTimeoutSeconds` 0 waits as long as libpq does.
PGconn* connectLibpq(const ServerAddress& server, int connectTimeoutSeconds = 0);
