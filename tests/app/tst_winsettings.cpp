// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings files are on Windows (the rest of the settings' tests use the XDG
// config dirs and run on Linux).
#include "app/Settings.h"

#include <QDir>
#include <QTest>

class TestWinSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The lab's file in the machine's program data first, so that the user's roaming
    // application data overrides it (and a lock there holds); Windows names both folders
    // in the environment too.
    void windowsPlaces()
    {
        const auto place = [](const char *variable) {
            const QString dir = qEnvironmentVariable(variable);
            return dir.isEmpty()
                       ? QString()
                       : QDir::fromNativeSeparators(dir) + QStringLiteral("/ormivar/ormivar.conf");
        };
        const QStringList expected = {place("ProgramData"), place("APPDATA")};
        QVERIFY(!expected.contains(QString()));
        QCOMPARE(Settings::files(), expected);
    }
};

QTEST_GUILESS_MAIN(TestWinSettings)
#include "tst_winsettings.moc"
