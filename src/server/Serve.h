// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ormivar --serve: the class server as the teacher starts it, from the menu or a terminal.

#include "server/ClassServer.h"

#include <functional>

namespace Serve {

// Checks the test as --check does and refuses to serve one with errors; then serves, prints
// the address, the fingerprint and the lesson code, each on its own line, and serves until
// SIGINT or SIGTERM (or SIGHUP: its terminal closed). The exit status. Needs a QApplication:
// the check takes the test on a window nobody sees. wire connects the server's listeners
// before it starts.
int run(const ClassServer::Options &options, const std::function<void(ClassServer &)> &wire = {});

} // namespace Serve
