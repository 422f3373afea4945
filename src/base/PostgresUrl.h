// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace PostgresUrl {

// True when a postgresql:// URL carries a password, in its user part or as a parameter, read
// as libpq reads it; one whose escapes libpq would not take counts as carrying one. Such a URL
// is refused: the command line and a settings file are both readable by others. Kept apart
// from libpq so that a build without the archive refuses it too.
bool hasPassword(const QString &url);

} // namespace PostgresUrl
