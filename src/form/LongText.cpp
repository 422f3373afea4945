// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/LongText.h"

#include "form/Accessibility.h"
#include "form/FocusMark.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QTimer>
#include <QToolTip>

namespace LongText {

void fitVariant(QCheckBox *box)
{
    const bool cut = box->sizeHint().width() > box->width();
    // Over lines rather than cut; a caption that fits keeps its one line as it always had.
    if (box->property(FocusMarkStyle::Wrapped).toBool() != cut) {
        box->setProperty(FocusMarkStyle::Wrapped, cut);
        box->update();
    }
    // The caption doubles '&' so that it shows as written.
    box->setToolTip(cut ? box->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                        : QString());
}

void wholeQuestion(QWidget *panel, const QStringList &lines, int shown)
{
    const QString whole = lines.size() > shown ? lines.join(QLatin1Char('\n')) : QString();
    panel->setToolTip(whole);
    Accessibility::setWholeText(panel, whole);
}

void OnFocus::watch(QWidget *control)
{
    control->installEventFilter(this);
}

bool OnFocus::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && event->type() == QEvent::FocusIn && !w->toolTip().isEmpty()) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // After the Tab key's release, which would hide a tooltip shown at once.
        if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason)
            QTimer::singleShot(400, w, [w] {
                if (w->hasFocus() && !w->toolTip().isEmpty())
                    QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), w->toolTip(), w);
            });
    }
    if (w && event->type() == QEvent::FocusOut)
        QToolTip::hideText();
    return QObject::eventFilter(watched, event);
}

} // namespace LongText
