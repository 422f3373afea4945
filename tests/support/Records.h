// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records a results folder holds, read as the report reads them.

#include "results/Journal.h"

#include <QDir>
#include <QFile>
#include <QList>

// The run records in a results folder, in no particular order.
inline QList<Journal::Record> records(const QString &dir)
{
    QList<Journal::Record> all;
    for (const QString &n : QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(QDir(dir).filePath(n));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (auto r = Journal::Record::fromJson(f.readAll()))
            all << *r;
    }
    return all;
}
