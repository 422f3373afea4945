// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A served run's answers on this computer until the class server has them: one file per run,
// replaced whole (results/Journal::replaceFile) before each send, so that a lost reply, a
// server gone or the program closed loses nothing; the next start sends what is left.

#include "net/Protocol.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Outbox {

// Larger than any run's answers; a file beyond it is not one of ours.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

struct Run {
    QString server; // https://HOST:PORT, as the settings give it
    QString token, run;
    std::vector<Protocol::AnswerRequest> answers; // in order, from ordinal 1
    int acknowledged = 0;                         // answers the server has
    std::optional<Protocol::EndRequest> end;      // once the run is over here

    // The file's name: from the token, which no other run has.
    QString fileName() const;
    QByteArray toJson() const;
    static std::optional<Run> fromJson(const QByteArray &bytes);
};

// $XDG_DATA_HOME/ormivar/outbox (the user's own data folder).
QString defaultDir();

// Writes run into dir (made, the owner's only, when missing); the system's error, empty when
// it is on disk.
QString save(const QString &dir, const Run &run);
std::optional<Run> load(const QString &path);
// The run's file gone: the server has it all.
void remove(const QString &dir, const Run &run);
// Kept aside for the teacher, never sent again: the server refused it.
void setAside(const QString &dir, const Run &run);
// The runs waiting in dir.
QStringList waiting(const QString &dir);

} // namespace Outbox
