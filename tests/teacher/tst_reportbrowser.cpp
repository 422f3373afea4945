// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's folder dialog in Russian, in a Russian locale (the suite runs under
// LANG=ru_RU.UTF-8) and in the C locale alike.
#include "teacher/ReportBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestReportBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt's own words on the dialog come from Qt's Russian catalogue; Cancel leaves the
    // report unmade with status 1.
    void folderDialogInRussian_data()
    {
        QTest::addColumn<bool>("cLocale");
        QTest::newRow("Russian locale") << false;
        QTest::newRow("C locale") << true;
    }
    void folderDialogInRussian()
    {
        QFETCH(bool, cLocale);
        QCOMPARE(QLocale().language(), QLocale::Russian);
        if (cLocale)
            QLocale::setDefault(QLocale::c());
        struct Back {
            ~Back() { QLocale::setDefault(QLocale::system()); }
        } back;
        QStringList texts;
        QTimer poll;
        int tries = 0;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                if (++tries > 500)
                    QApplication::exit(1);
                return;
            }
            poll.stop();
            for (const QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->isVisible())
                    texts << b->text().remove(QLatin1Char('&'));
            for (const QLabel *l : dialog->findChildren<QLabel *>())
                if (l->isVisible() && !l->text().isEmpty())
                    texts << l->text().remove(QLatin1Char('&'));
            dialog->reject();
        });
        poll.start(10);
        QCOMPARE(Report::openInBrowser(QDir::tempPath()), 1);
        QVERIFY2(texts.contains(QStringLiteral("Выбрать")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join(u'|')));
        for (const QString &t : texts)
            QVERIFY2(!t.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                     qPrintable(t));
    }
};

QTEST_MAIN(TestReportBrowser)
#include "tst_reportbrowser.moc"
