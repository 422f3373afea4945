// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report for a teacher without a terminal: pick the results folder, read the page in
// the browser.

class QString;

namespace Report {

// Asks for the folder (starting at startDir), writes the page to the user's cache folder and
// opens it in the default browser. Returns the exit status.
int openInBrowser(const QString &startDir);

} // namespace Report
