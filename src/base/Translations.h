// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLocale;
class QString;

// The command line speaks the teacher's language: Qt's own catalogue and the program's.
namespace Translations {

// Installs, in place of any installed before, Qt's catalogue and the program's for the
// locale's languages. Call it before the help text is built or any argument is parsed.
// Returns whether the program's catalogue was found (English needs none).
bool install(const QLocale &locale);

// The window is Russian whatever the locale: Qt's own words in it (an edit field's menu, a
// box's buttons) from Qt's Russian catalogue. Returns whether it was found.
bool installWindowWords();

// Where the program's catalogues are: beside the executable in the build tree, in the
// data folder once installed; empty when neither holds them.
QString directory();

} // namespace Translations
