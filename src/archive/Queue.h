// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records on their way to the archive, on this computer until the database has them:
// one file per record, named by a rising number so that they go in the order they came.
// The folder is the writer's own (0700, files 0600) in its data folder, never the shared
// results folder; a folder or a file anyone else could have written is not taken.

#include "archive/Archive.h"

#include <QString>

#include <vector>

namespace Archive::Queue {

// $XDG_DATA_HOME/ormivar/archive/ and a folder per database, named by a hash of describe().
QString defaultDir(const QString &url);

// Makes dir (the owner's only) when missing; empty when it is ours alone, else why not.
QString ready(const QString &dir);

// Puts item last; its file's path into *path. Empty on success, else why.
QString add(const QString &dir, const Item &item, QString *path = nullptr);

struct Entry {
    QString path;
    std::optional<Item> item; // null: not one of ours, why says so
    QString why;
};
// What waits in dir, first first.
std::vector<Entry> waiting(const QString &dir);

// Gone once the archive has it.
void remove(const QString &path);
// Kept beside the queue for the teacher, never offered again.
void setAside(const QString &path);

} // namespace Archive::Queue
