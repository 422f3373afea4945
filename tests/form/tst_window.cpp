// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Translations.h"
#include "form/Contrast.h"
#include "form/FocusMark.h"
#include "form/Unit2.h"
#include "support/Harness.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

class TestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window()
    {
        Harness h;
        TForm1 &f = *h.form;
        QCOMPARE(f.size(), QSize(688, 446));
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.windowTitle(), QStringLiteral("Ормивар"));
        QCOMPARE(f.palette().color(QPalette::Window), QColor(0, 223, 223));
    }

    // One row per control. The font column is a short code: C or D first, then for C the pixel
    // size, then b for bold and i for italic. D stands for the plain 11 pixel font.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("font");
        QTest::newRow("signature") << "Label11" << QPoint(8, 8) << "Trevisk Corporation"
                                   << "D";
        QTest::newRow("welcome title")
            << "Label26" << QPoint(32, 96) << "Добро пожаловать в Ормивар!"
            << "C27b";
        // The blank at the end belongs to the expected text: controls compares the strings
        // exactly, so trimming it here or in the form fails the row.
        QTest::newRow("trailing blank kept")
            << "Label27" << QPoint(136, 160) << "Данная программа проверит Ваши знания "
            << "C19";
        QTest::newRow("two blanks after P.S.")
            << "Label36" << QPoint(8, 312) << "P.S.  На один вопрос может быть несколько ответов!!!"
            << "C16b";
        QTest::newRow("italic wish") << "Label37" << QPoint(224, 336) << "Желаю удачи..."
                                     << "C19i";
        QTest::newRow("start button") << "Button4" << QPoint(192, 384) << "Начать проверку знаний"
                                      << "C21b";
        QTest::newRow("panel line 8") << "Label8" << QPoint(8, 128) << ""
                                      << "D";
        QTest::newRow("first variant") << "CheckBox1" << QPoint(104, 216) << "CheckBox1"
                                       << "C19b";
        QTest::newRow("next") << "Button1" << QPoint(64, 408) << "Вперед"
                              << "C21b";
        QTest::newRow("exit") << "Button3" << QPoint(496, 408) << "Выход"
                              << "C21b";
        QTest::newRow("again") << "Button2" << QPoint(280, 405) << "Заново"
                               << "C21b";
        QTest::newRow("results title") << "Label12" << QPoint(200, 224) << "Проверка закончена"
                                       << "C27b";
    }
    // Looks the control up by object name and compares place, text and font with the row. The
    // window is fresh and no test has been started, so the texts are those the form is built with.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, pos);
        QFETCH(QString, text);
        QFETCH(QString, font);
        Harness h;
        // The search covers all descendants, not just direct children. pos() is relative to the
        // parent widget, so a control inside a panel is given in the panel's coordinates.
        auto *w = h.form->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), pos);
        QCOMPARE(h.text(name), text);
        const QFont f = w->font();
        const bool comic = font.startsWith(QLatin1Char('C'));
        // For "C19i", mid(1) leaves "19i", removing b and i leaves "19", and the size must be 19
        // pixels. A code with anything else after the digits would make toInt() give 0.
        QCOMPARE(f.pixelSize(),
                 comic ? font.mid(1).remove(QRegularExpression(QStringLiteral("[bi]"))).toInt()
                       : 11);
        QCOMPARE(f.bold(), font.contains(QLatin1Char('b')));
        // Italic is read from the last character only, so a bold italic row would have to be
        // written with b before i, as in "C19bi".
        QCOMPARE(f.italic(), font.endsWith(QLatin1Char('i')));
        // The face actually used must draw Cyrillic itself.
        const QString family = QFontInfo(f).family();
        // QFontInfo reports the font that was matched on this machine, while QFont holds the one
        // asked for. The family is the failure message, because it depends on the fonts installed.
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic),
                 qPrintable(family));
    }

    // Each colour is read from the palette role its kind of control draws with: WindowText for
    // labels, ButtonText for buttons and Window for the panel's background.
    void colours()
    {
        Harness h;
        QCOMPARE(h.form->Label26->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(h.form->Label12->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QCOMPARE(h.form->Button1->palette().color(QPalette::ButtonText), QColor(Qt::red));
        QCOMPARE(h.form->Panel1->palette().color(QPalette::Window), QColor(Qt::green));
    }

    // Windowed controls lie over the labels, in their own order, and tab in that order.
    void stackingAndTabOrder()
    {
        Harness h;
        QStringList order;
        for (QObject *o : h.form->children())
            if (o->isWidgetType())
                order << o->objectName();
        const auto at = [&](const char *n) { return order.indexOf(QString::fromLatin1(n)); };
        for (const char *label : {"Label11", "Label26", "Label9", "Label12", "Label19"})
            QVERIFY(at(label) < at("Button1"));
        QVERIFY(at("Button1") < at("Button3"));
        QVERIFY(at("Button3") < at("Panel1"));
        QVERIFY(at("CheckBox4") < at("Button2"));
        QVERIFY(at("ProgressBar1") < at("Button4"));

        h.start(); // no file: stays on the welcome screen
        QWidget *w = h.form->Button1;
        QStringList tabs;
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                tabs << w->objectName();
            w = w->nextInFocusChain();
        } while (w != h.form->Button1);
        QCOMPARE(tabs, (QStringList{QStringLiteral("Button1"), QStringLiteral("Button3"),
                                    QStringLiteral("CheckBox1"), QStringLiteral("CheckBox2"),
                                    QStringLiteral("CheckBox3"), QStringLiteral("CheckBox4"),
                                    // a fifth and a sixth variant's, hidden for four or fewer
                                    QStringLiteral("CheckBox9"), QStringLiteral("CheckBox10"),
                                    QStringLiteral("Button2"), QStringLiteral("Button4"),
                                    // the pupil's name and class, hidden without a journal
                                    QStringLiteral("Edit1"), QStringLiteral("Edit2"),
                                    // the lesson's code, hidden without a class server
                                    QStringLiteral("Edit4"),
                                    // the personal code, hidden without a class list's codes
                                    QStringLiteral("Edit5"), QStringLiteral("Button5"),
                                    // the review's, hidden without one
                                    QStringLiteral("Button6"), QStringLiteral("Button7"),
                                    QStringLiteral("Button8"),
                                    // a typed answer's field, just before Next; hidden for
                                    // a question with variants
                                    QStringLiteral("Edit3")}));
    }

    // Paints the window into an image and probes single pixels. The coordinates are image pixels,
    // so they match the window's own only at a device pixel ratio of 1.
    void redFrame()
    {
        Harness h;
        const QImage shot = h.form->grab().toImage();
        const QColor red(Qt::red);
        // The window is 688 by 446, so its last column is 687 and its last row 445. The probes at
        // 686, 444 and 1 lie one pixel in from the edge, which means the frame must be at least
        // two pixels wide there.
        for (QPoint p :
             {QPoint(1, 200), QPoint(686, 200), QPoint(300, 1), QPoint(300, 444), QPoint(0, 0)})
            QCOMPARE(shot.pixelColor(p), red);
        // Four pixels in from the left the background has to show already, so the frame there
        // covers at most columns 0 to 3.
        QCOMPARE(shot.pixelColor(QPoint(4, 200)), QColor(0, 223, 223));
    }

    // Building the second form must not show it; its title and size are still checked.
    void secondWindowNeverShown()
    {
        TForm2 form2;
        QCOMPARE(form2.windowTitle(), QStringLiteral("Form2"));
        QCOMPARE(form2.size(), QSize(696, 480));
        QVERIFY(!form2.isVisible());
    }

    // Exit ends the event loop with status 0, the hidden second window notwithstanding.
    void exitEndsTheProgram()
    {
        Harness h;
        TForm2 form2;
        h.write("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        h.start();
        // The click is queued before exec() and delivered once the loop runs. Clicked directly,
        // Exit would come before there is a loop to end, and exec() would then wait on.
        QTimer::singleShot(0, h.form.get(),
                           [&] { QTest::mouseClick(h.form->Button3, Qt::LeftButton); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!h.form->isVisible());
    }

    // A screen reader gets every text and every control.
    void accessible()
    {
        Harness h;
        h.write("#\nQWST:\nВопрос\nEND.\nGOTHIC:\n+\nда\n-\nнет\n-\nc\n-\nd\nEND.\nEXIT\n");
        h.start();
        const auto read = [](QWidget *w) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        QCOMPARE(read(h.form->Label9), QStringLiteral("Вопрос №"));
        QCOMPARE(read(h.form->CheckBox1), QStringLiteral("да"));
        QCOMPARE(read(h.form->Button1), QStringLiteral("Вперед"));
        QCOMPARE(read(h.form->ProgressBar1), QStringLiteral("Времени осталось"));
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(h.form->CheckBox2);
        QVERIFY(box->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        // The toggle goes through the accessibility interface, not the mouse or keyboard, and must
        // reach the widget's real state.
        box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(h.form->CheckBox2->isChecked());
    }

    // The window is a frame; what the screen shows in pieces is read in one, and
    // the pieces are not read again on their own.
    void readerSentences()
    {
        Harness h;
        h.write("#\nQWST:\nСтрока один\nСтрока два\nEND.\nGOTHIC:\n+\nда\n-\nнет\n-\nc\n-"
                "\nd\nEND.\nEXIT\n");
        // Taken before the run starts and used again on the results screen below, so its list of
        // children has to follow what the window shows at that moment.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(h.form.get());
        QCOMPARE(window->role(), QAccessible::Window);
        h.start();
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(h.form->Panel1);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Строка один\nСтрока два"));
        // The panel speaks the whole question as its own name, so it must offer no children, or
        // the lines would be read a second time.
        QCOMPARE(panel->childCount(), 0);
        const auto name = [](QWidget *w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        // One tick takes the time left from 20 to 19 seconds, while the total stays at 20.
        h.tick();
        QCOMPARE(name(h.form->Label22), QStringLiteral("Времени осталось: 19 сек."));
        QCOMPARE(name(h.form->Label20), QStringLiteral("Время на все вопросы: 20 сек."));
        // The first variant is the one marked "+", and this is the only question, so Next leads
        // straight to the results with 4 of 4 points and grade 5.
        h.toggle(1);
        h.next();
        QCOMPARE(name(h.form->Label13), QStringLiteral("Вы набрали 4 балл(ов) из 4"));
        QCOMPARE(name(h.form->Label18), QStringLiteral("Ваша оценка: 5"));
        QStringList read;
        for (int i = 0; i < window->childCount(); ++i)
            read << window->child(i)->object()->objectName();
        for (const char *piece : {"Label14", "Label15", "Label17", "Label19", "Label21", "Label23",
                                  "Label25", "Label1"})
            QVERIFY2(!read.contains(QString::fromLatin1(piece)), piece);
        for (const char *whole : {"Label13", "Label18", "Label20", "Label22", "Panel1", "Button2"})
            QVERIFY2(read.contains(QString::fromLatin1(whole)), whole);
        // Both directions must agree: child(i) filled the list in order, so Button2's place in it
        // is the index that indexOfChild has to return.
        QCOMPARE(window->indexOfChild(QAccessible::queryAccessibleInterface(h.form->Button2)),
                 int(read.indexOf(QStringLiteral("Button2"))));
    }

    // The control with the keyboard's focus carries a dark mark; the others none.
    void focusMark()
    {
        Harness h;
        h.write("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        h.form->activateWindow();
        // A widget reports keyboard focus only while its window is active, so the checks below
        // need the activation to have happened first.
        QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
        h.start();
        // Counts the pixels of exactly the Ink colour in a picture of the widget. Blended edge
        // pixels do not count, so the thresholds below are lower bounds, not exact sizes.
        const auto marked = [](QWidget *w) {
            const QImage img = w->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y) == FocusMarkStyle::Ink;
            return n;
        };
        QVERIFY(h.form->CheckBox1->hasFocus());
        QVERIFY2(marked(h.form->CheckBox1) > 40,
                 qPrintable(QString::number(marked(h.form->CheckBox1))));
        // Zero also shows that Ink occurs nowhere else in the button's drawing, so the count after
        // setFocus() comes from the mark alone.
        QCOMPARE(marked(h.form->Button1), 0);
        h.form->Button1->setFocus();
        QVERIFY(marked(h.form->Button1) > 200);
        QCOMPARE(marked(h.form->CheckBox1), 0);
    }

    // With the lab's contrast colours every text stands 4.5:1 and more from what it lies on:
    // a label or box on the window or the panel, a button's text on its face. Without them
    // the window keeps its red and yellow.
    void contrastPalette()
    {
        Harness h;
        QCOMPARE(h.form->Label12->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QCOMPARE(h.form->Label26->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(Contrast::ratio(Qt::yellow, h.form->palette().color(QPalette::Window)) < 2);
        Contrast::apply(h.form.get());
        const QColor window = h.form->palette().color(QPalette::Window);
        const QColor panel = h.form->Panel1->palette().color(QPalette::Window);
        int pairs = 0;
        for (QWidget *w : h.form->findChildren<QWidget *>()) {
            QColor ink, ground;
            if (auto *b = qobject_cast<QPushButton *>(w)) {
                ink = b->palette().color(QPalette::ButtonText);
                ground = b->palette().color(QPalette::Button);
            } else if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w)) {
                ink = w->palette().color(QPalette::WindowText);
                ground = w->parentWidget() == h.form->Panel1 ? panel : window;
            } else {
                continue;
            }
            ++pairs;
            QVERIFY2(Contrast::ratio(ink, ground) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                    .arg(w->objectName(), ink.name(), ground.name())
                                    .arg(Contrast::ratio(ink, ground))));
        }
        QVERIFY(pairs > 60);
        // The hues kept: the red still red, the yellow a dark gold.
        const QColor red = h.form->Label26->palette().color(QPalette::WindowText);
        QVERIFY(red.red() > 0 && red.green() == 0 && red.blue() == 0);
        const QColor gold = h.form->Label12->palette().color(QPalette::WindowText);
        QVERIFY(gold.red() > gold.green() && gold.blue() == 0);
    }

    // Qt's own words in the window are Russian: an edit field's menu, whatever the locale.
    void qtWordsInRussian()
    {
        QLocale::setDefault(QLocale(QLocale::English));
        QVERIFY(Translations::installWindowWords());
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList words;
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                words << a->text().section(QLatin1Char('\t'), 0, 0); // less the shortcut
        QVERIFY(words.size() >= 5);
        for (const QString &w : words) {
            QVERIFY2(!w.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(w));
            QVERIFY2(w.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(w));
        }
        QLocale::setDefault(QLocale::system());
    }

    // The real box is modal; closing it returns to the program, which goes on.
    void errorBox()
    {
        QString seenTitle, seenText;
        // Queued before guard() because guard() does not return while the box is open; the lambda
        // runs inside the box's own event loop. Without accept() the test would hang there.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            box->accept();
        });
        QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
        // The message is thrown without a period and must be shown with one.
        AppErrors::guard([] { throw EInOutError(2, QStringLiteral("File not found")); });
        QCOMPARE(seenText, QStringLiteral("File not found."));
        QVERIFY(seenTitle.contains(QStringLiteral("Ормивар")));
        // A message that already ends in a period gets no second one.
        QCOMPARE(AppErrors::boxText(std::runtime_error("Done.")), QStringLiteral("Done."));
    }
};

// Widgets need a QApplication, which this macro creates before running the slots in the order they
// are declared.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
