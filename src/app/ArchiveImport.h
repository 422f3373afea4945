// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// --archive URL --import-results DIR: a results folder's records into the school's archive,
// in batches, each stored once by its id and revision as the journal's deliveries are.

#include <QString>

class QIODevice;

namespace ArchiveImport {

// Says what it stored and names what it skipped; 0 when every record of the folder is in the
// archive, 1 when one was skipped or the archive could not take them.
int run(const QString &url, const QString &dir, QIODevice &out, QIODevice &err);

} // namespace ArchiveImport
