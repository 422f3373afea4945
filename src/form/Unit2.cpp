// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Unit2.h"

#include "form/Fonts.h"

#include <QScreen>

// Sets up a separate top-level window, even under a parent because of Qt::Window; it is sized
// before the move, since centring uses its own rect.
TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    resize(696, 480);
    setFont(Fonts::fromCode("D"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 223, 223));
    setPalette(p);
    if (const QScreen *s = screen())
        move(s->geometry().center() - rect().center());
}
