// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's entries run as a desktop runs them: the Exec line unescaped by the desktop
// entry rules, %f given a file or dropped, and a stand-in ormivar first in PATH that notes
// what it was asked.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString execLine(const QString &entry)
{
    QFile f(QStringLiteral(ASSETS_DIR "/") + entry);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(entry));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    return QString();
}

// The words of an Exec value: the file format's escapes first, then the quoting of
// arguments, where \" \` \$ and \\ stand for the character.
QStringList words(const QString &exec)
{
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar c = exec[++i];
            value += c == QLatin1Char('s')   ? QChar(u' ')
                     : c == QLatin1Char('n') ? QChar(u'\n')
                     : c == QLatin1Char('t') ? QChar(u'\t')
                                             : c;
            continue;
        }
        value += exec[i];
    }
    QStringList out;
    QString word;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < value.size()) {
            word += value[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !word.isEmpty())
                out << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        out << word;
    return out;
}

} // namespace

class TestMenuEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // «Ормивар: класс» opened with a question file serves it; started from the menu with
    // none, it says what to do, serves nothing and makes no folder.
    void classEntry_data()
    {
        QTest::addColumn<QString>("file");  // empty: started from the menu
        QTest::addColumn<int>("stub");      // the stand-in's exit status
        QTest::addColumn<QString>("asked"); // what the stand-in was asked, one word a line
        QTest::addColumn<QString>("said");
        QTest::newRow("from the menu, no file")
            << "" << 0 << ""
            << "или наберите в терминале: ormivar --serve ФАЙЛ --results ПАПКА";
        QTest::newRow("a question file opened with it")
            << "Тесты/урок 1.txt" << 0 << "--serve\n@/Тесты/урок 1.txt\n"
            << "";
        QTest::newRow("a file with the shell's own characters")
            << "$(touch pwned); `x`.txt" << 0 << "--serve\n@/$(touch pwned); `x`.txt\n"
            << "";
        QTest::newRow("the server stops with an error")
            << "урок.txt" << 1 << "--serve\n@/урок.txt\n"
            << "Нажмите Enter, чтобы закрыть окно.";
    }
    void classEntry()
    {
        QFETCH(QString, file);
        QFETCH(int, stub);
        QFETCH(QString, asked);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("bin"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("home"))));
        const QString askedFile = tmp.filePath(QStringLiteral("asked"));
        QFile fake(tmp.filePath(QStringLiteral("bin/ormivar")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'%1'\nexit %2\n")
                       .arg(askedFile)
                       .arg(stub)
                       .toUtf8());
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QStringList args = words(execLine(QStringLiteral("org.ormivar.Ormivar.server.desktop")));
        QVERIFY2(args.size() > 2, qPrintable(args.join(u'|')));
        const QString program = args.takeFirst();
        const QString path = file.isEmpty() ? QString() : tmp.filePath(file);
        QStringList given;
        for (const QString &a : args)
            if (a == QLatin1String("%f")) {
                if (!path.isEmpty())
                    given << path;
            } else {
                given << a;
            }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   tmp.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.filePath(QStringLiteral("home")));
        p.start(program, given);
        QVERIFY(p.waitForStarted());
        p.write("\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QFile got(askedFile);
        const QString gotAsked =
            got.open(QIODevice::ReadOnly) ? QString::fromUtf8(got.readAll()) : QString();
        QCOMPARE(gotAsked, QString(asked).replace(QLatin1Char('@'), tmp.path()));
        QVERIFY2(out.contains(said), qPrintable(out));
        // Nothing made in the home folder, no command run from a file's name.
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("home")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("home/pwned"))));
    }
};

QTEST_GUILESS_MAIN(TestMenuEntries)
#include "tst_menuentries.moc"
