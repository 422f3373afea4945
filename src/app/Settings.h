// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lab's choices: the system-wide settings files, then the user's; the command line
// overrides both. A system-wide file may lock keys, which neither the user's file nor the
// command line then changes.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>

struct Settings {
    // The keys a file may set, in the order the files and the record list them.
    enum Key { Questions, Results, Pick, ShuffleVariants, Review };
    static constexpr int KeyCount = 5;
    static QString keyName(Key key);

    QString questions; // the question file a start opens
    QString results;   // the journal's folder; empty keeps the journal off
    qint64 pick = 0;   // questions drawn for a run; 0 keeps the file's own, in order
    bool shuffleVariants = false;
    QString review; // "marks" or "answers": a review after the grade; empty: none

    // Keys a file or the command line gave a value; keys a system-wide file locked, and
    // that file.
    std::array<bool, KeyCount> given{};
    std::array<bool, KeyCount> locked{};
    std::array<QString, KeyCount> lockedBy;
    // Lines for stderr: a locked key a later file would have changed.
    QStringList warnings;
    // "FILE:LINE: ошибка: ..." for the first line the reader could not take; the program
    // then starts no run.
    QString error;

    // The files read, lowest priority first: the system-wide ones, then the user's own,
    // always last.
    static QStringList files();
    // Later files override earlier ones; relative paths are taken from a file's own folder.
    // Only the system files' lock lines count.
    static Settings fromFiles(const QStringList &systemFiles, const QString &userFile = {});
    static Settings load();

    // key's value taken from another; whether another has the same.
    void take(const Settings &from, Key key);
    bool same(const Settings &other, Key key) const;

    // For the record, empty when none was set: the fair-test keys in force by their names,
    // and the names of the locked keys.
    QJsonObject inForce() const;
    QStringList lockedNames() const;

    // Test seam: the lab's file read on Linux whatever XDG_CONFIG_DIRS says.
    static void setLabFile(const QString &path);
};
