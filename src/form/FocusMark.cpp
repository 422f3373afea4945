// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/FocusMark.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

const QColor FocusMarkStyle::Ink(0, 0, 128);

// Over the application's style, so that nothing but the mark changes.
FocusMarkStyle::FocusMarkStyle(QObject *parent)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setParent(parent);
}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (element == PE_IndicatorCheckBox && widget && widget->property(RadioLook).toBool())
        element = PE_IndicatorRadioButton;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (!(option->state & State_HasFocus))
        return;
    QRect mark;
    if (element == CE_PushButton)
        mark = option->rect;
    else if (element == CE_CheckBox)
        // Round the box and its caption, not the empty width of the control.
        mark = subElementRect(SE_CheckBoxFocusRect, option, widget)
                   .united(subElementRect(SE_CheckBoxIndicator, option, widget))
                   .adjusted(-3, -2, 3, 2)
                   .intersected(option->rect);
    else
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Ink, Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    const int inset = Width / 2;
    painter->drawRect(mark.adjusted(inset, inset, -inset, -inset));
    painter->restore();
}
