// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// --check-lab: whether this PC is ready for a lesson, as the pupil's program will find it.
// The settings in force with the file each came from and what is locked, whether the lab's
// file is safe from pupils, the question file, the results folder (there, writable, its
// contents hidden) or the class server (answering with the pinned certificate).

#include "app/Settings.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace LabCheck {

struct Options {
    // The settings files, lowest priority first, the user's own last (Settings::files()).
    QStringList files;
    // The question file when the settings name none: QWST.txt in the current folder.
    QString defaultQuestions;
    // Who must own the lab's file and its folders (root); a test's own account.
    uint trustedOwner = 0;
    int serverTimeoutMs = 5000;
};

struct Result {
    QString text;
    int errors = 0, warnings = 0;
    int exitStatus() const { return errors > 0 ? 1 : 0; }
};

// Needs a QApplication: the question file is taken on a window nobody sees.
Result check(const Options &options);
// Prints the check to out; its status, 1 also when the text could not be written.
int run(const Options &options, std::FILE *out = stdout);

} // namespace LabCheck
