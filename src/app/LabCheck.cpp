// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LabCheck.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "net/Protocol.h"
#include "questions/QuestionGrammar.h"
#include "results/Journal.h"
#include "teacher/QuestionCheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString t(const QString &text)
{
    return SafeText::terminal(text);
}

// A file or folder as Windows' own dialogs write it; a server's address as it is.
QString place(const QString &where)
{
    return t(QDir::isAbsolutePath(where) ? QDir::toNativeSeparators(where) : where);
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("да") : QStringLiteral("нет");
}

// A key's value in force, in the guide's words.
QString valueOf(const Settings &s, Settings::Key key)
{
    switch (int(key)) {
    case Settings::Questions:
        return s.questions.isEmpty() ? QStringLiteral("QWST.txt в текущей папке")
                                     : place(s.questions);
    case Settings::Results: return s.results.isEmpty() ? QStringLiteral("(нет)") : place(s.results);
    case Settings::Pick:
        return s.pick == 0 ? QStringLiteral("0 (все вопросы по порядку)") : QString::number(s.pick);
    case Settings::ShuffleVariants: return yesNo(s.shuffleVariants);
    case Settings::Review: return s.review.isEmpty() ? QStringLiteral("off") : s.review;
    case Settings::TimePerTest:
    case Settings::TimePerQuestion: return Rules::timeWords(s.rules.time);
    case Settings::Scoring: return Rules::scoringWord(s.rules.scoring);
    case Settings::Grades: return Rules::gradesWords(s.rules.grades);
    case Settings::ScoreAtTimeout: return yesNo(s.rules.scoreAtTimeout);
    case Settings::ServePort: return QString::number(s.servePort);
    case Settings::ServeGrace: return QStringLiteral("%1 с").arg(s.serveGrace);
    case Settings::ServeAttempts:
        return s.serveAttempts == 0 ? QStringLiteral("0 (без ограничения)")
                                    : QString::number(s.serveAttempts);
    case Settings::ServePage:
        return s.servePageLan ? QStringLiteral("lan") : QStringLiteral("local");
    case Settings::Server: return s.server.isEmpty() ? QStringLiteral("(нет)") : t(s.server);
    case Settings::ServerPin: return s.serverPin.isEmpty() ? QStringLiteral("(нет)") : s.serverPin;
    case Settings::ServeKeepDays: return QStringLiteral("%1 дн.").arg(s.serveKeepDays);
    }
    return QString();
}

struct Findings {
    QStringList problems, lines;
    int errors = 0, warnings = 0;
    void error(const QString &where, const QString &what)
    {
        problems << QStringLiteral("%1: ошибка: %2").arg(place(where), what);
        ++errors;
    }
    void warning(const QString &where, const QString &what)
    {
        problems << QStringLiteral("%1: предупреждение: %2").arg(place(where), what);
        ++warnings;
    }
};

#ifndef Q_OS_WIN
// The lab's file and every folder above it: a pupil who can write any of them can replace
// the file and with it the lock.
void checkLabFileSafe(const QString &file, uint trusted, Findings &f)
{
    QString path = QFileInfo(file).absoluteFilePath();
    bool first = true;
    for (;;) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            break;
        const bool trustedOwner = st.st_uid == 0 || st.st_uid == trusted;
        const bool dir = S_ISDIR(st.st_mode);
        // A sticky folder (/tmp) lets nobody replace another's file.
        const bool othersWrite =
            (st.st_mode & (S_IWGRP | S_IWOTH)) && !(dir && (st.st_mode & S_ISVTX));
        const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        if (first && !(st.st_mode & S_IROTH))
            f.error(file, QStringLiteral("общий файл настроек не читается учениками (права %1): "
                                         "их программа его не увидит; sudo chmod 644 %2")
                              .arg(mode, t(file)));
        if (!trustedOwner || othersWrite)
            f.error(file, QStringLiteral("%1 %2 может изменить не только администратор (владелец "
                                         "%3, права %4): ученик снимет блокировку; нужно: sudo "
                                         "chown root:root %2 && sudo chmod %5 %2")
                              .arg(first ? QStringLiteral("общий файл настроек")
                                         : QStringLiteral("папку"),
                                   t(path), QString::number(st.st_uid), mode,
                                   first ? QStringLiteral("644") : QStringLiteral("755")));
        first = false;
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
}
#endif

// The class server as a pupil's program would reach it: TLS, then its certificate's pin.
void checkServer(const Settings &s, int timeoutMs, Findings &f)
{
    QString why;
    const QUrl url = Protocol::parseServerUrl(s.server, &why);
    if (!url.isValid() || !why.isEmpty()) {
        f.error(
            QStringLiteral("server"),
            QStringLiteral("адрес сервера класса «%1» не годится: %2").arg(t(s.server), t(why)));
        return;
    }
    if (s.serverPin.isEmpty()) {
        f.error(QStringLiteral("server_pin"),
                QStringLiteral("нет отпечатка сертификата сервера: программа ученика не "
                               "запустится; впишите server_pin, как его напечатал --serve"));
        return;
    }
    QSslSocket socket;
    QString peerPin;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto pinned = [&] {
        const QSslCertificate peer = socket.peerCertificate();
        peerPin = peer.isNull() ? QString() : Protocol::pinOf(peer);
        return !peerPin.isEmpty() && peerPin == s.serverPin;
    };
    // A self-signed certificate is the server's own; the pin is what is checked.
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError> &e) {
        if (pinned())
            socket.ignoreSslErrors(e);
        else
            loop.quit();
    });
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.setProtocol(QSsl::TlsV1_2OrLater);
    socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    timer.start(timeoutMs);
    loop.exec();
    const bool encrypted = socket.isEncrypted();
    pinned();
    socket.abort();
    if (!peerPin.isEmpty() && peerPin != s.serverPin)
        f.error(t(s.server), QStringLiteral("отвечает не тот сервер: его отпечаток %1, а в "
                                            "настройках %2; ученик увидит «Это не сервер "
                                            "учителя»")
                                 .arg(peerPin, s.serverPin));
    else if (!encrypted)
        f.error(t(s.server),
                QStringLiteral("сервер класса не отвечает (%1): запущен ли "
                               "ormivar --serve на компьютере учителя, верны ли "
                               "адрес и порт?")
                    .arg(timer.isActive()
                             ? t(socket.errorString())
                             : QStringLiteral("нет ответа за %1 с").arg(timeoutMs / 1000)));
    else
        f.lines
            << QStringLiteral("Сервер класса: %1 отвечает, отпечаток совпадает").arg(t(s.server));
}

void checkResults(const QString &dir, Findings &f)
{
    const QFileInfo info(dir);
    if (!info.isDir()) {
        f.error(dir, QStringLiteral("папки результатов нет: сетевая папка не подключена? "
                                    "Результаты урока будут ждать на этом компьютере"));
        return;
    }
    QStringList said{QStringLiteral("есть")};
    // Written as a record is: a file of its own, gone again at once.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".ormivar-check-XXXXXX")));
    if (!probe.open())
        f.error(dir, QStringLiteral("в папку результатов нельзя записать (%1): результат "
                                    "ученика останется на этом компьютере")
                         .arg(t(probe.errorString())));
    else
        said << QStringLiteral("запись есть");
    probe.remove();
#ifndef Q_OS_WIN
    const uint me = ::geteuid();
    if (me == 0)
        f.warning(dir, QStringLiteral("проверено от имени root, который видит всё: проверьте "
                                      "«почтовый ящик» от имени ученика"));
    else if (info.ownerId() == me)
        said << QStringLiteral("папка ваша (учителя)");
    else if (info.isReadable())
        f.error(dir, QStringLiteral("ученик видит содержимое папки результатов, а с ним чужие "
                                    "оценки: на сервере нужно chmod 1733 (часть 7, «почтовый "
                                    "ящик»)"));
    else
        said << QStringLiteral("содержимое ученику не видно");
#else
    if (info.isReadable())
        f.warning(dir, QStringLiteral("содержимое папки результатов видно с этого компьютера: "
                                      "проверьте, что ученикам она доступна только на запись"));
#endif
    f.lines << QStringLiteral("Папка результатов: %1 — %2")
                   .arg(place(dir), said.join(QStringLiteral(", ")));
    const QDir waiting(Journal::waitingFolder(Journal::defaultWaitingDir(), dir));
    qsizetype count = 0;
    for (const QString &name : waiting.entryList(QDir::Files))
        count += Journal::isRecordName(name) ? 1 : 0;
    if (count > 0)
        f.warning(
            waiting.path(),
            QStringLiteral("%1 ждут отправки в папку результатов; уйдут при следующем "
                           "запуске теста")
                .arg(QuestionGrammar::plural(count, "результат", "результата", "результатов")));
}

} // namespace

namespace LabCheck {

Result check(const Options &o)
{
    Findings f;
    const QStringList lab = o.files.mid(0, o.files.size() - 1);
    const QString user = o.files.isEmpty() ? QString() : o.files.last();
    const Settings s = Settings::fromFiles(lab, user);

    QStringList head{QStringLiteral("Файлы настроек (каждый следующий важнее):")};
    bool anyLab = false;
    for (qsizetype i = 0; i < o.files.size(); ++i) {
        const bool there = QFileInfo::exists(o.files[i]);
        const bool isLab = i + 1 < o.files.size();
        anyLab = anyLab || (isLab && there);
        head << QStringLiteral("  %1 %2 — %3")
                    .arg(isLab ? QStringLiteral("общий: ") : QStringLiteral("личный:"),
                         place(o.files[i]), there ? QStringLiteral("есть") : QStringLiteral("нет"));
#ifndef Q_OS_WIN
        if (isLab && there)
            checkLabFileSafe(o.files[i], o.trustedOwner, f);
#endif
    }
    if (!s.error.isEmpty()) {
        f.problems << t(s.error.trimmed());
        ++f.errors;
    }
    for (const QString &w : s.warnings) {
        f.problems << t(w.trimmed());
        ++f.warnings;
    }
    if (!anyLab)
        f.warning(lab.isEmpty() ? QStringLiteral("ormivar.conf") : lab.first(),
                  QStringLiteral("общего файла настроек нет: ученик может менять любые "
                                 "настройки своим файлом и командной строкой"));
    else if (s.lockedNames().isEmpty() && s.error.isEmpty())
        f.warning(lab.first(), QStringLiteral("в общем файле нет строки lock: ученик может "
                                              "изменить настройки (lock=all закрепляет все)"));

    // Which file each key in force came from: the last to give it, or, for a locked key,
    // the last up to the file that locked it.
    if (s.error.isEmpty()) {
        head << QStringLiteral("Настройки:");
        for (const Settings::Option &option : Settings::options()) {
            const size_t k = size_t(option.key);
            QString from;
            for (const QString &file : o.files) {
                if (!QFileInfo::exists(file))
                    continue;
                if (Settings::fromFiles({file}).given[k])
                    from = file;
                if (s.locked[k] && file == s.lockedBy[k])
                    break;
            }
            head << QStringLiteral("  %1 = %2 — %3%4")
                        .arg(QLatin1String(option.name), valueOf(s, option.key),
                             from.isEmpty() ? QStringLiteral("по умолчанию")
                                            : QStringLiteral("из %1").arg(place(from)),
                             s.locked[k] ? QStringLiteral(", закреплено") : QString());
        }
    }

    if (s.error.isEmpty()) {
        if (!s.server.isEmpty()) {
            head << QStringLiteral("Режим: сервер класса (вопросы, ответы и оценки — на "
                                   "компьютере учителя)");
            checkServer(s, o.serverTimeoutMs, f);
        } else {
            const QString questions = s.questions.isEmpty() ? o.defaultQuestions : s.questions;
            const CheckReport r = checkQuestionFile(questions, {s.rules, s.lockedRules()});
            if (!r.runGoesThrough || r.errors() > 0)
                f.error(questions,
                        QStringLiteral("файл вопросов к уроку не готов: %1 (подробно: ormivar "
                                       "--check %2)")
                            .arg(!r.runGoesThrough ? t(r.runError)
                                                   : QuestionGrammar::plural(r.errors(), "ошибка",
                                                                             "ошибки", "ошибок"),
                                 place(questions)));
            else
                f.lines << QStringLiteral("Файл вопросов: %1 — %2, проходится до конца")
                               .arg(place(questions),
                                    QuestionGrammar::plural(r.questions, "вопрос", "вопроса",
                                                            "вопросов"));
            if (!s.results.isEmpty())
                checkResults(s.results, f);
            else if (anyLab)
                f.warning(lab.first(), QStringLiteral("папка результатов (results) не задана: "
                                                      "результаты урока нигде не сохранятся"));
            head << QStringLiteral("Режим: общая папка. Ученик может прочитать файл вопросов с "
                                   "ответами и изменить свою запись; для оценок в журнал "
                                   "надёжнее сервер класса.");
        }
    }

    QStringList out = f.problems;
    if (!out.isEmpty())
        out << QString();
    out << head << f.lines;
    out << QStringLiteral("Ошибок: %1, предупреждений: %2").arg(f.errors).arg(f.warnings);
    out << (f.errors > 0 ? QStringLiteral("Компьютер к уроку не готов: %1 (см. выше).")
                               .arg(QuestionGrammar::plural(f.errors, "ошибка", "ошибки", "ошибок"))
                         : QStringLiteral("Компьютер к уроку готов."));
    Result result;
    result.text = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    result.errors = f.errors;
    result.warnings = f.warnings;
    return result;
}

int run(const Options &options, std::FILE *out)
{
    const Result r = check(options);
    const QByteArray text = r.text.toUtf8();
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Console::Output to(out);
    if (to.write(text) != text.size()) {
        std::fprintf(stderr, "ormivar: отчёт не выведен: %s\n", std::strerror(errno));
        return 1;
    }
    return r.exitStatus();
}

} // namespace LabCheck
