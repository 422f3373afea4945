// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Speech.h"

#include "form/Accessibility.h"

#include <QAccessible>

namespace Speech {

QString question(qint64 ordinal, const QStringList &lines, bool single)
{
    QStringList text;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            text << line.trimmed();
    if (single)
        text << oneAnswer();
    const QString head = QStringLiteral("Вопрос %1.").arg(ordinal);
    return text.isEmpty() ? head : head + QLatin1Char(' ') + text.join(QLatin1Char(' '));
}

QString oneAnswer()
{
    return QStringLiteral("Выберите один ответ.");
}

bool timeWorthSaying(qint64 left)
{
    return left > 0 && (left % 60 == 0 || left == 30 || left == 10 || left == 5);
}

QString timeUp(qint64 counted, qint64 asked)
{
    return QStringLiteral("Время вышло. Засчитано вопросов: %1 из %2.").arg(counted).arg(asked);
}

bool refocus(QWidget *control)
{
    if (control->window()->focusWidget() != control)
        return false;
    QAccessibleEvent focus(control, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    return true;
}

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    Accessibility::markAnnouncer(this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::say(const QString &text)
{
    // Shown afresh, so that the same words said twice are told twice.
    hide();
    setAccessibleName(text);
    show();
}

} // namespace Speech
