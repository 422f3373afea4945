// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the formats' readers and writers share: a bank's bytes as text, a text's lines, and
// HTML as the lines of a question file and back. Inside the exchange only.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Exchange::Text {

// A bank's bytes as text: UTF-8, else Windows-1251; no byte-order mark, LF line ends.
QString decoded(const QByteArray &bytes);
// Lines of a question's text: blank ones at the ends dropped, trailing blanks gone.
QStringList textLines(const QString &text);
// A variant or an answer as one line: blanks of every kind as one.
QString oneLine(const QString &text);

// Entities as the characters they stand for; an unknown one stays as written.
QString entities(const QString &html);
// HTML as its text: <pre> as a code fence with its lines as they are, lines where the page
// breaks them, tags gone.
QString htmlText(const QString &html, bool *picture);
// Whether a question's text has a code fence.
bool hasCode(const QStringList &text);
// A text with code as HTML, the only text of the other formats that keeps a line's blanks.
QString htmlOfText(const QStringList &text);

} // namespace Exchange::Text
