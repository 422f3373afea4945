// SPDX-License-Identifier: GPL-3.0-or-later
// --check-lab on a PC set up as the guide says, then with each thing an afternoon's setup
// gets wrong: the share not mounted, the lab's file open to pupils, a broken test, the
// class server stopped or another one answering. The pupil's view of the drop-box is
// checked by the real program run as an unprivileged user.
#include "app/LabCheck.h"
#include "net/Protocol.h"
#ifdef ORMIVAR_SERVER
#include "server/Certificate.h"
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestLabCheck : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    QString path(const char *name) const { return tmp.filePath(QString::fromUtf8(name)); }
    // The lab's file, @ standing for the test's folder.
    QString putLab(QByteArray ini) const
    {
        QDir().mkpath(path("lab/ormivar"));
        ini.replace('@', QFile::encodeName(tmp.path()));
        QFile f(path("lab/ormivar/ormivar.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the lab's file");
        f.write(ini);
        f.close();
        ::chmod(QFile::encodeName(f.fileName()).constData(), 0644);
        return f.fileName();
    }
    LabCheck::Options options() const
    {
        LabCheck::Options o;
        o.files = {path("lab/ormivar/ormivar.conf"), path("pupil/ormivar/ormivar.conf")};
        o.defaultQuestions = path("QWST.txt");
        o.trustedOwner = ::geteuid();
        o.serverTimeoutMs = 3000;
        return o;
    }

private Q_SLOTS:
    void init()
    {
        QDir(tmp.path()).removeRecursively();
        QVERIFY(QDir().mkpath(path("results")));
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/guide/урок.txt"), path("урок.txt")));
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    }

    // Folder mode: each fault named where it is, status 1; a warning alone leaves it 0.
    void folderMode_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QByteArray ready("questions=@/урок.txt\nresults=@/results\nlock=all\n");
        QTest::newRow("ready") << ready << "" << 0 << "Компьютер к уроку готов.";
        QTest::newRow("the share not mounted")
            << ready << "no share" << 1 << "/results: ошибка: папки результатов нет";
        QTest::newRow("the lab's file writable by pupils")
            << ready << "file 666" << 1 << "права 0666): ученик снимет блокировку";
        QTest::newRow("the lab's folder writable by pupils")
            << ready << "folder 777" << 1
            << QStringLiteral("папку %1 может изменить").arg(path("lab/ormivar"));
        QTest::newRow("the lab's file owned by a pupil")
            << ready << "file nobody" << 1 << "может изменить не только администратор";
        QTest::newRow("the lab's file unreadable by pupils")
            << ready << "file 600" << 1 << "не читается учениками (права 0600)";
        QTest::newRow("a broken question file")
            << QByteArray("questions=@/ошибки.txt\nresults=@/results\nlock=all\n") << "broken" << 1
            << "файл вопросов к уроку не готов";
        QTest::newRow("no lock, a warning")
            << QByteArray("questions=@/урок.txt\nresults=@/results\n") << "" << 0
            << "в общем файле нет строки lock";
        QTest::newRow("no results folder set, a warning")
            << QByteArray("questions=@/урок.txt\nlock=all\n") << "" << 0
            << "папка результатов (results) не задана";
        QTest::newRow("a line the reader refuses")
            << QByteArray("pick=много\nlock=all\n") << "" << 1 << ":1: ошибка: pick:";
        QTest::newRow("a pupil's own grades under the lock")
            << ready << "pupil grades" << 0 << "grades закреплён";
        QTest::newRow("where each key came from")
            << ready << "" << 0 << "grades = 50 70 90 — по умолчанию, закреплено";
    }
    void folderMode()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QString, spoil);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString file = putLab(lab);
        const QByteArray name = QFile::encodeName(file);
        if (spoil == QLatin1String("no share"))
            QVERIFY(QDir(path("results")).removeRecursively());
        else if (spoil == QLatin1String("file 666"))
            ::chmod(name.constData(), 0666);
        else if (spoil == QLatin1String("file 600"))
            ::chmod(name.constData(), 0600);
        else if (spoil == QLatin1String("folder 777"))
            ::chmod(QFile::encodeName(path("lab/ormivar")).constData(), 0777);
        else if (spoil == QLatin1String("file nobody")) {
            if (::geteuid() != 0)
                QSKIP("needs root to give the file to another user");
            QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
        } else if (spoil == QLatin1String("broken"))
            QVERIFY(
                QFile::copy(QStringLiteral(EXAMPLES_DIR "/guide/ошибки.txt"), path("ошибки.txt")));
        else if (spoil == QLatin1String("pupil grades")) {
            QVERIFY(QDir().mkpath(path("pupil/ormivar")));
            QFile own(path("pupil/ormivar/ormivar.conf"));
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("grades=1 2 3\n");
        }
        const LabCheck::Result r = LabCheck::check(options());
        QVERIFY2(r.text.contains(said), qPrintable(r.text));
        QCOMPARE(r.exitStatus(), status);
        QVERIFY2(r.text.endsWith(status == 0 ? QStringLiteral("Компьютер к уроку готов.\n")
                                             : QStringLiteral(" (см. выше).\n")),
                 qPrintable(r.text));
    }

#ifdef ORMIVAR_SERVER
    // Server mode: the server answers with the pinned certificate, or not at all, or with
    // another one.
    void serverMode_data()
    {
        QTest::addColumn<QString>("server"); // "pinned", "other", "stopped"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("answers with the pin") << "pinned" << 0 << "отпечаток совпадает";
        QTest::newRow("another certificate") << "other" << 1 << "отвечает не тот сервер";
        QTest::newRow("the server stopped") << "stopped" << 1 << "сервер класса не отвечает";
    }
    void serverMode()
    {
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QString, said);
        const Certificate::Pair mine =
            Certificate::ensure(path("cert/mine"), {QStringLiteral("127.0.0.1")});
        const Certificate::Pair other =
            Certificate::ensure(path("cert/other"), {QStringLiteral("127.0.0.1")});
        QVERIFY2(mine && other, qPrintable(mine.error + other.error));
        QSslServer listener;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const Certificate::Pair &served = server == QLatin1String("other") ? other : mine;
        ssl.setLocalCertificate(served.certificate);
        ssl.setPrivateKey(served.key);
        listener.setSslConfiguration(ssl);
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const quint16 port = listener.serverPort();
        if (server == QLatin1String("stopped"))
            listener.close();
        putLab("server=https://127.0.0.1:" + QByteArray::number(port) +
               "\nserver_pin=" + Protocol::pinOf(mine.certificate).toLatin1() + "\nlock=all\n");
        const LabCheck::Result r = LabCheck::check(options());
        QVERIFY2(r.text.contains(said), qPrintable(r.text));
        QCOMPARE(r.exitStatus(), status);
        QVERIFY2(r.text.contains(QStringLiteral("Режим: сервер класса")), qPrintable(r.text));
    }
#endif

    // --check on a lab PC whose share did not mount is no lesson ready.
    void checkWithoutTheShare_data()
    {
        QTest::addColumn<bool>("share");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("the share there") << true << 0 << "Тест проходится до конца.";
        QTest::newRow("the share not mounted")
            << false << 1
            << "Тест к уроку не готов: 1 ошибка (см. выше), хотя до конца он "
               "проходится.";
    }
    void checkWithoutTheShare()
    {
        QFETCH(bool, share);
        QFETCH(int, status);
        QFETCH(QString, said);
        if (QFileInfo::exists(QStringLiteral("/etc/xdg/ormivar/ormivar.conf")))
            QSKIP("this machine has a lab's file of its own");
        putLab("results=@/results\nlock=all\n");
        if (!share)
            QVERIFY(QDir(path("results")).removeRecursively());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("lab"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("pupil"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.path());
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--check"), QStringLiteral("урок.txt")});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.endsWith(said + QLatin1Char('\n')), qPrintable(out));
        QCOMPARE(out.contains(QStringLiteral("папки результатов ") + path("results")), !share);
        QCOMPARE(p.exitCode(), status);
    }

    // The drop-box as a pupil sees it: the real program under an unprivileged account.
    void dropBoxAsPupil_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("1733: write, no list") << 01733 << 0 << "содержимое ученику не видно";
        QTest::newRow("1777: the pupil lists the others' results")
            << 01777 << 1 << "ученик видит содержимое папки результатов";
        QTest::newRow("0755: no write") << 0755 << 1 << "в папку результатов нельзя записать";
    }
    void dropBoxAsPupil()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QString, said);
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("needs root and runuser to check as another user");
        if (QFileInfo::exists(QStringLiteral("/etc/xdg/ormivar/ormivar.conf")))
            QSKIP("this machine has a lab's file of its own");
        putLab("questions=@/урок.txt\nresults=@/results\nlock=all\n");
        QVERIFY(QDir().mkpath(path("home")));
        ::chmod(QFile::encodeName(path("home")).constData(), 0777);
        ::chmod(QFile::encodeName(path("results")).constData(), mode_t(mode));
        ::chmod(QFile::encodeName(path("урок.txt")).constData(), 0644);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("lab"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("pupil"));
        for (const char *var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(var), path("home"));
        // The build tree may lie in a folder only root can enter (a fresh clone in a private
        // temporary folder): the pupil runs a copy from a folder of the test's.
        QVERIFY(QDir().mkpath(path("bin")));
        const QString exe = path("bin") + QStringLiteral("/ormivar");
        QFile::remove(exe);
        QVERIFY(QFile::copy(QStringLiteral(ORMIVAR_EXE), exe));
        ::chmod(QFile::encodeName(path("bin")).constData(), 0755);
        ::chmod(QFile::encodeName(exe).constData(), 0755);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.path());
        p.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), exe,
                 QStringLiteral("--check-lab")});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(said), qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(p.exitCode(), status);
        // The probe is gone again.
        QCOMPARE(
            QDir(path("results")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }
};

QTEST_MAIN(TestLabCheck)
#include "tst_labcheck.moc"
