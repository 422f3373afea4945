// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Contrast.h"

#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace Contrast {

namespace {

double linear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Red on the window and on a button's face, "Проверка закончена" in a dark gold.
const QColor DarkRed(160, 0, 0);
const QColor DarkYellow(92, 70, 0);

QColor darker(const QColor &c)
{
    if (c == QColor(Qt::red))
        return DarkRed;
    if (c == QColor(Qt::yellow))
        return DarkYellow;
    return c;
}

const char *const Applied = "ormivarContrast";

} // namespace

const QColor RightInk(0, 96, 0);
const QColor WrongTickInk(0, 0, 139);

double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ink(const QWidget *window, const QColor &specified)
{
    return window->property(Applied).toBool() ? darker(specified) : specified;
}

void apply(QWidget *window)
{
    window->setProperty(Applied, true);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QPalette p = w->palette();
        bool changed = false;
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
            const QColor ink = darker(p.color(role));
            if (ink != p.color(role)) {
                p.setColor(role, ink);
                changed = true;
            }
        }
        if (changed)
            w->setPalette(p);
    }
}

} // namespace Contrast
