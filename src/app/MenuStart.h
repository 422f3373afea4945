// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A start from the desktop menu (--from-menu): the current folder is the home folder, where
// a fresh install has no QWST.txt, so the installed sample test stands in, and where none is
// either, the pupil's window says where to put one.

#include <QString>

namespace MenuStart {

// The sample test of an installation: examples/QWST.txt in the program's data folder.
QString installedSample();

// The file such a start opens: folder's QWST.txt, else sample; empty when neither is there.
QString questionFile(const QString &folder, const QString &sample);

// What the window says when neither is there: where a test goes.
QString missingHint(const QString &folder);

} // namespace MenuStart
