// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Listeners.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "results/Journal.h"
#include "results/RunRecorder.h"
#include "support/Fixtures.h"
#include "support/Records.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// A form of its own in a fresh current directory, with the error boxes recorded
// rather than shown.
struct Harness {
    QTemporaryDir dir;
    QString oldCwd = QDir::currentPath();
    QStringList boxes;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<RunRecorder> recorder;
    Review::Log reviewed;

    Harness()
    {
        QDir::setCurrent(dir.path());
        // Tests press Next faster than any pupil; the tests of the double-click set it back.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        AppErrors::setPresenter([this](const QString &, const QString &text) { boxes << text; });
        form = std::make_unique<TForm1>();
        form->Timer1->stop(); // the tests tick it themselves
        form->show();
    }
    ~Harness()
    {
        form.reset();
        AppErrors::resetPresenter();
        QDir::setCurrent(oldCwd);
    }

    // The journal and the review, as the start-up puts them beside the form.
    void useJournal(const QString &results, const QString &waiting)
    {
        recorder = std::make_unique<RunRecorder>(results, waiting);
        Listeners::journal(*form, *recorder);
    }
    void useReview(Review::Mode mode) { Listeners::review(*form, reviewed, mode); }
    // Waits until the journal's records are on disk and the window has heard back.
    void flushJournal() const
    {
        if (recorder)
            recorder->flush();
        QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
    }

    void write(const QByteArray &bytes) const
    {
        QFile f(dir.filePath(QStringLiteral("QWST.txt")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }

    // Presses through the button, as the pupil does, so the error handler is in the path.
    void start() { QTest::mouseClick(button(QStringLiteral("Button4")), Qt::LeftButton); }
    void next() { QTest::mouseClick(button(QStringLiteral("Button1")), Qt::LeftButton); }
    void again() { QTest::mouseClick(button(QStringLiteral("Button2")), Qt::LeftButton); }
    // Types the pupil's name and class, Enter after each. QTest types ASCII only, so the
    // text goes in as an input method would put it.
    void identify(const QString &name, const QString &klass) const
    {
        for (auto [edit, text] : {std::pair{form->Edit1, name}, std::pair{form->Edit2, klass}}) {
            edit->setFocus();
            edit->selectAll();
            edit->insert(text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            form->Timer1Timer();
    }
    QWidget *button(const QString &name) const { return form->findChild<QWidget *>(name); }
    QString text(const QString &name) const
    {
        if (auto *l = form->findChild<QLabel *>(name))
            return l->text();
        return form->findChild<QAbstractButton *>(name)->text();
    }
    // Ticks box k (1 to 6: the fifth and sixth are CheckBox9 and CheckBox10) with the mouse.
    void toggle(int k) const
    {
        auto *box =
            form->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(k <= 4 ? k : k + 4));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    QString panelText() const
    {
        QStringList lines;
        for (int n = 1; n <= 8; ++n)
            lines << text(QStringLiteral("Label%1").arg(n));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines.join(QLatin1Char('|'));
    }
    QString captions() const
    {
        QStringList c;
        for (int k = 1; k <= 4; ++k)
            c << text(QStringLiteral("CheckBox%1").arg(k))
                     .replace(QStringLiteral("&&"), QStringLiteral("&"));
        // A fifth and a sixth variant only when the question shows them.
        for (const char *box : {"CheckBox9", "CheckBox10"})
            if (!form->findChild<QWidget *>(QString::fromLatin1(box))->isHidden())
                c << text(QString::fromLatin1(box))
                         .replace(QStringLiteral("&&"), QStringLiteral("&"));
        // As the pupil reads them: a doubled '&' shows as one.
        return c.join(QLatin1Char('|'));
    }
    QString marks() const
    {
        const bool m[] = {form->Expected1, form->Expected2, form->Expected3,
                          form->Expected4, form->Expected5, form->Expected6};
        const int shown = !form->CheckBox10->isHidden() ? 6 : !form->CheckBox9->isHidden() ? 5 : 4;
        QString s;
        for (int k = 0; k < shown; ++k)
            s += m[k] ? QLatin1Char('+') : QLatin1Char('-');
        return s;
    }
    // The window's own controls that show, the panel's lines counted as the panel.
    static QStringList names(const QString &spaced)
    {
        QStringList n = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        n.sort();
        return n;
    }
    QStringList visible() const
    {
        QStringList names;
        for (QWidget *w : form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->objectName().isEmpty())
                names << w->objectName();
        names.sort();
        return names;
    }
};
