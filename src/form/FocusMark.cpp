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

namespace {

// The caption over as many lines as the box holds, in the largest size that fits; past the
// smallest size what does not fit is cut, as a caption on one line is.
void drawWrapped(const QStyle &style, const QStyleOptionButton &option, QPainter *painter,
                 const QWidget *widget)
{
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QRect room = option.rect;
    QFont font = widget->font();
    const bool points = font.pointSizeF() > 0;
    const qreal full = points ? font.pointSizeF() : font.pixelSize();
    for (qreal size = full; size >= full * FocusMarkStyle::MinimumShare; size -= 0.5) {
        points ? font.setPointSizeF(size) : font.setPixelSize(int(size));
        if (QFontMetrics(font).boundingRect(room, flags, option.text).height() <= room.height())
            break;
    }
    painter->save();
    painter->setFont(font);
    painter->setClipRect(room);
    style.drawItemText(painter, room, flags, option.palette, option.state & QStyle::State_Enabled,
                       option.text, QPalette::WindowText);
    painter->restore();
}

} // namespace

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element == CE_CheckBoxLabel && button && widget && widget->property(Wrapped).toBool())
        drawWrapped(*this, *button, painter, widget);
    else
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
