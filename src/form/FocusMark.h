// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// Draws a clear mark on the control that has the keyboard focus: a pupil who
// presses Space or Enter must see what it will press.
class FocusMarkStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Dark enough to stand out 3:1 and more against the window, the buttons and the panel.
    static const QColor Ink;
    static constexpr int Width = 2;

    // A check box with this property true draws a radio button's circle in place of its box.
    static constexpr const char *RadioLook = "ormivarRadioLook";
    // A check box with this property true draws its caption over lines, in the largest of
    // its font's sizes down to MinimumShare of it that fits the box: a caption too long for
    // one line.
    static constexpr const char *Wrapped = "ormivarWrapped";
    static constexpr qreal MinimumShare = 0.55;

    explicit FocusMarkStyle(QObject *parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
