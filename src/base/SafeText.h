// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text from outside (records, question files, names typed, requests, file names) made safe
// for the one place it goes. A pupil can write any character into a name or a file: escape
// sequences that rewrite a terminal, bidi controls that turn a name round, markup, a
// spreadsheet formula. Each output has its one function here.

#include <QString>

namespace SafeText {

// For a PDF, a workbook cell and the text of a page: control and format characters (bidi
// ones among them) and line or paragraph separators as U+FFFD.
QString plain(QString text);
// For a terminal: C0 controls as their symbols (␛ for Escape), DEL as ␡, and every other
// character a teacher cannot see or would take for a plain blank (format characters, spaces
// other than U+0020, C1 controls, separators) as its code, <U+202E>.
QString terminal(const QString &text);
// What a reader does not see, or sees as a blank: spaces of every kind, separators, control
// and format characters (a byte-order mark, zero-width ones, bidi marks, a soft hyphen).
bool unseen(char32_t c);
// For a page, in text or in a quoted attribute: plain(), then & < > " escaped.
QString page(const QString &text);
// For a CSV field: plain(); a leading = + - @ (a formula to a spreadsheet) after a ', and
// the field quoted when it holds a comma, a semicolon, a quote or an apostrophe.
QString csv(const QString &text);

} // namespace SafeText
