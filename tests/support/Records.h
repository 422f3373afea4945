// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records a results folder holds, read as the report reads them; answers to make records of.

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

// Keyed + + - -; flipping boxes from the fourth down loses one point each, so the points
// say which wrong variants were ticked.
inline Journal::Answer answer(qint64 number, int points)
{
    Journal::Answer a;
    a.number = number;
    const bool keyed[4] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
        a.keyed[k] = keyed[k];
        a.ticked[k] = (k >= points) != keyed[k];
    }
    a.points = points;
    return a;
}
