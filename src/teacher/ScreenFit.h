// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a question's lines and variants fit the controls a run shows them in,
// measured on the run's own window, with its fonts.

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TForm1;

class ScreenFit {
public:
    explicit ScreenFit(const TForm1 &form);
    ~ScreenFit();

    // Nothing when the text shows whole; otherwise what the teacher is told.
    QStringList textLine(const QString &text) const;
    QStringList codeLine(const QString &text) const;
    // Whether a line of the text reaches into a picture whose left side is at pictureLeft
    // on the panel.
    bool underPicture(const QString &text, bool code, int pictureLeft) const;
    // Variant n (from 1) of a question of variants, in its box as the run places it.
    QStringList variant(int n, const QString &text, int variants = 4) const;

private:
    // What one font is known to do with each character met so far: a file repeats the same
    // few hundred characters, so each is measured once, not once a line.
    struct Measured {
        explicit Measured(const QFont &font) : font(font) {}
        QFont font;
        QHash<char16_t, qreal> advance; // of plain letters, digits and punctuation
        QHash<char32_t, bool> missing;  // no face has a glyph for it
        // The text's width, when the characters' own widths tell it clearly enough.
        bool clearlyFits(const QString &text, int room);
        bool lacksGlyphs(const QString &text);
    };
    // what: the text as the subject of a sentence, in: after "в".
    QStringList problems(const QString &text, Measured &font, int room, const char *what,
                         const char *in) const;

    QFont lineFont, codeFont;
    std::unique_ptr<Measured> lineMeasured, codeMeasured, boxMeasured;
    int lineLeft = 0;
    int lineRoom = 0;
    QFont boxFont;
    int boxMark = 0; // the box's mark and the space after it
};
