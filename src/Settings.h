// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lab's choices: the system-wide INI file, then the user's; the command line overrides both.

#include <QString>
#include <QStringList>

struct Settings {
    QString questions; // the question file a start opens
    QString results;   // the journal's folder; empty keeps the journal off
    qint64 pick = 0;   // questions drawn for a run; 0 keeps the file's own, in order
    bool shuffleVariants = false;
    QString review; // "marks" or "answers": a review after the grade; empty: none

    // The files read, lowest priority first: the XDG config dirs from the last to the
    // first, then the user's own.
    static QStringList files();
    // Later files override earlier ones; relative paths are taken from a file's own folder.
    static Settings fromFiles(const QStringList &files);
    static Settings load() { return fromFiles(files()); }
};
