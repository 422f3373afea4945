// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QCheckBox;
class QWidget;

// A text longer than its control keeps its place and size: the whole of it is in the
// control's tooltip, shown too when the keyboard brings the focus there, and a screen
// reader gets it whole.
namespace LongText {

// The caption as the pupil reads it; the tooltip holds it whole when the box cuts it.
void fitVariant(QCheckBox *box);
// The question's text, when the panel shows only its first lines: whole in its tooltip
// and for a reader. Empty lines: the panel shows all of it.
void wholeQuestion(QWidget *panel, const QStringList &lines, int shown);

// Shows a control's tooltip when the keyboard's focus comes to it.
class OnFocus : public QObject {
public:
    using QObject::QObject;
    void watch(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace LongText
