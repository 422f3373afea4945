// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStringList>
#include <QVariant>

namespace {

const char *const WindowProperty = "ormivarReadAsWindow";
const char *const CoveringProperty = "ormivarCoversWindow";
const char *const WholeTextProperty = "ormivarWholeText";
const char *const FoldedProperty = "ormivarSaidWithAnother";
const char *const AnnouncerProperty = "ormivarAnnouncer";
const char *const LeftOutProperty = "ormivarLeftOut";
const char *const WholeTextValue = "ormivarWholeTextValue";

// A property that was never set reads as an invalid QVariant, which converts to false, so unmarked
// widgets need no preparation.
bool has(const QObject *o, const char *property)
{
    return o->property(property).toBool();
}

// The controls a reader may reach, in the window's own order.
class WindowInterface : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget *w) : QAccessibleWidget(w, QAccessible::Window) {}

    int childCount() const override { return int(readable().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = readable();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A null child, an object that is not a widget, or a widget left out of the list gives -1,
        // in step with what child() can return.
        return child ? int(readable().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    QList<QWidget *> readable() const
    {
        QList<QWidget *> list;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            // Timers and other plain objects fail the cast, and dialogs parented to the window are
            // windows of their own.
            if (!w || w->isWindow() || has(w, FoldedProperty))
                continue;
            // isHidden asks whether the control itself was hidden, not whether its parent is on
            // screen yet, so the cover counts even before the window is shown.
            if (has(w, CoveringProperty) && !w->isHidden())
                return {w};
            // Other hidden controls stay in the list, so hiding one does not shift the indexes of
            // those after it.
            list << w;
        }
        return list;
    }
};

// Its lines are one question: read as one text, with no line labels under it.
class WholeTextInterface : public QAccessibleWidget {
public:
    explicit WholeTextInterface(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return widget()->accessibleName();
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (const QString whole = widget()->property(WholeTextValue).toString(); !whole.isEmpty())
            return whole;
        QStringList lines;
        for (const QLabel *l :
             widget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (!l->text().isEmpty())
                lines << l->text();
            else if (!l->isHidden() && !l->accessibleName().isEmpty())
                lines << l->accessibleName(); // a picture, by what it is
        return lines.join(QLatin1Char('\n'));
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (has(w, WindowProperty))
        return new WindowInterface(w);
    if (has(w, WholeTextProperty))
        return new WholeTextInterface(w);
    if (has(w, CoveringProperty))
        return new QAccessibleWidget(w, QAccessible::Graphic);
    if (has(w, AnnouncerProperty))
        return new QAccessibleWidget(w, QAccessible::Notification);
    // Said by a label: without a value of its own it has none to repeat.
    if (has(w, LeftOutProperty))
        return new QAccessibleWidget(w, QAccessible::Indicator);
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    // The static's initialiser runs once, so further calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void markWindow(QWidget *window)
{
    window->setProperty(WindowProperty, true);
}

void markCovering(QWidget *control)
{
    control->setProperty(CoveringProperty, true);
}

void markWholeText(QWidget *panel)
{
    panel->setProperty(WholeTextProperty, true);
}

void sayTogether(QLabel *speaker, std::initializer_list<QLabel *> parts)
{
    QStringList words;
    for (QLabel *part : parts) {
        // "Label17" before the first run: a caption nobody has seen.
        if (part->text() != part->objectName())
            words << part->text();
        if (part != speaker)
            part->setProperty(FoldedProperty, true);
    }
    speaker->setAccessibleName(words.join(QLatin1Char(' ')));
}

void setWholeText(QWidget *panel, const QString &text)
{
    panel->setProperty(WholeTextValue, text);
}

void leaveOut(QWidget *control)
{
    control->setProperty(FoldedProperty, true);
    control->setProperty(LeftOutProperty, true);
}

void markAnnouncer(QWidget *control)
{
    control->setProperty(AnnouncerProperty, true);
}

} // namespace Accessibility
