// SPDX-License-Identifier: GPL-3.0-or-later
// A question file a run would stop on is refused by every command that takes one, each
// naming the same line: --check, --export, --report's --questions and --key, --serve. The
// real program, as a teacher types it; nothing is written for a refused file.
#include "questions/QuestionModel.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran {
    int status = -1;
    QString said; // stdout and stderr
};

Ran ormivar(const QTemporaryDir &home, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                            "XDG_RUNTIME_DIR", "HOME"})
        env.insert(QString::fromLatin1(var), home.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(ORMIVAR_EXE), args);
    Ran r;
    // A refused file ends each command at once; a server that started would not.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.said = QStringLiteral("did not end");
        return r;
    }
    r.status = p.exitCode();
    r.said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

} // namespace

class TestRefusals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameLineEverywhere_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &name :
             QDir(QStringLiteral(FIXTURES_DIR)).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            const QString path = QStringLiteral(FIXTURES_DIR "/") + name;
            const QuestionModel::Document doc = QuestionModel::read(path);
            // Files a run stops on at a line; a bank is not a question file.
            if (!name.startsWith(QLatin1String("bank")) && doc.error.line > 0)
                QTest::newRow(qPrintable(name)) << path;
        }
    }
    void sameLineEverywhere()
    {
        QFETCH(QString, file);
        const qint64 line = QuestionModel::read(file).error.line;
        const QString at = QStringLiteral("строка %1").arg(line);
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("results"));
        const QString results = home.filePath(QStringLiteral("results"));

        const Ran check = ormivar(home, {QStringLiteral("--check"), file});
        QCOMPARE(check.status, 1);
        QVERIFY2(check.said.contains(QStringLiteral("Тест до конца не проходится")) &&
                     check.said.contains(at),
                 qPrintable(check.said));

        const QString bank = home.filePath(QStringLiteral("bank.gift"));
        const Ran exported =
            ormivar(home, {QStringLiteral("--export"), file, QStringLiteral("-o"), bank});
        QCOMPARE(exported.status, 1);
        QVERIFY2(exported.said.contains(QStringLiteral(":%1: тест не проходится").arg(line)),
                 qPrintable(exported.said));
        QVERIFY(!QFile::exists(bank));

        for (const char *option : {"--questions", "--key"}) {
            const QString html = home.filePath(QStringLiteral("r.html"));
            const Ran report =
                ormivar(home, {QStringLiteral("--report"), results, QString::fromLatin1(option),
                               file, QStringLiteral("--html"), html});
            QCOMPARE(report.status, 1);
            QVERIFY2(report.said.contains(at), qPrintable(report.said));
            QVERIFY(!QFile::exists(html));
        }

#ifdef ORMIVAR_SERVER
        const Ran served =
            ormivar(home, {QStringLiteral("--serve"), file, QStringLiteral("--results"), results,
                           QStringLiteral("--port"), QStringLiteral("0")});
        QCOMPARE(served.status, 1);
        QVERIFY2(served.said.contains(at), qPrintable(served.said));
#endif
    }
};

QTEST_GUILESS_MAIN(TestRefusals)
#include "tst_refusals.moc"
