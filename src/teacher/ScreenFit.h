// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a question's lines and variants fit the controls a run shows them in,
// measured on the run's own window, with its fonts.

#include <QFont>
#include <QString>
#include <QStringList>

class TForm1;

class ScreenFit {
public:
    explicit ScreenFit(const TForm1 &form);

    // Nothing when the text shows whole; otherwise what the teacher is told.
    QStringList textLine(const QString &text) const;
    QStringList codeLine(const QString &text) const;
    // Whether a line of the text reaches into a picture whose left side is at pictureLeft
    // on the panel.
    bool underPicture(const QString &text, bool code, int pictureLeft) const;
    QStringList variant(int n, const QString &text) const;

private:
    // what: the text as the subject of a sentence, in: after "в".
    QStringList problems(const QString &text, const QFont &font, int room, const char *what,
                         const char *in) const;

    QFont lineFont, codeFont;
    int lineLeft = 0;
    int lineRoom = 0;
    QFont boxFont;
    int boxRoom[4] = {};
};
