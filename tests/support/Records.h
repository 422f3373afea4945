// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records a results folder holds, read as the report reads them; answers to make records of.

#include "results/Journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A record of one question out of maximum, as JSON, its one answer's fields set from fields:
// to try what the record's reader takes.
inline QByteArray oneAnswerRecord(qint64 maximum, const QJsonObject &fields)
{
    Journal::Record r;
    r.program = QStringLiteral("1");
    r.started = QDateTime::currentDateTime();
    r.questionFile = QStringLiteral("/q/QWST.txt");
    r.sha256 = QString(64, QLatin1Char('b'));
    r.questionCount = 1;
    r.maximum = maximum;
    Journal::Answer a;
    a.number = 1;
    r.answers << a;
    QJsonObject o = QJsonDocument::fromJson(r.toJson()).object();
    QJsonObject answer = o.value(QStringLiteral("answers")).toArray().first().toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        answer.insert(it.key(), it.value());
    o.insert(QStringLiteral("answers"), QJsonArray{answer});
    return QJsonDocument(o).toJson();
}
