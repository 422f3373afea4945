// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// What the window tells a screen reader beyond its controls' names: the question put up,
// the time left at a few moments, how the run ended. Nothing of it shows on the screen.
namespace Speech {

// «Вопрос 3. ‹the text's lines›», for the control the question's first answer is on.
// With one answer to choose, the reader hears so after the text.
QString question(qint64 ordinal, const QStringList &lines, bool single = false);
// «Выберите один ответ.»
QString oneAnswer();
// The moments the time left is worth saying: each whole minute, half a minute, ten and
// five seconds. Every second would drown the question.
bool timeWorthSaying(qint64 left);
// «Время вышло. Засчитано вопросов: 2 из 5.»
QString timeUp(qint64 counted, qint64 asked);
// The control that already has the focus is read afresh, as if the focus had just come:
// a new question on the same box is otherwise not told. False where the focus is elsewhere.
bool refocus(QWidget *control);

// A control of one transparent pixel that a reader is told of when it has something to
// say: a notification shown. Qt 6.4 has no announcement of its own on AT-SPI.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget *parent);
    void say(const QString &text);
    // The last thing said; empty before anything was.
    QString said() const { return accessibleName(); }
};

} // namespace Speech
