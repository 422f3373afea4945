// SPDX-License-Identifier: GPL-3.0-or-later
// A pupil at a PC of the class, for the class server's tests: the pupil's program as the
// start-up makes it in server mode (the command line and the settings read as it reads
// them, the client made and wired by Listeners::servedBy), its window offscreen and driven
// through its controls: Start, the name, the class and the lesson code, then every question
// answered with ticks drawn from the seed, and the server's grade read off the results
// screen. One JSON line on stdout at the end, status 0; a reason on stderr and status 1
// when anything does not come in its time.
//
//   class_pupil [bot options] [the program's options: --server URL --server-pin PIN]
//     --name N --klass K --code C   what the pupil types
//     --seed S                      the ticks' and the typed answers' draw
//     --typing MS                   from the name screen to «Далее» (default 0)
//     --pause MS                    between a question shown and its Next (default 0)
//     --timeout MS                  the whole run at most (default 60000)
//     --hold-at K                   at question K: prints {"holding":K,"pid":P} and waits
//                                   for a line on stdin (or its end) before answering
//     --tap FILE                    every reply body the client received, appended there
#include "app/CommandLine.h"
#include "app/Listeners.h"
#include "app/Settings.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "net/ServerClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QTest>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace {

[[noreturn]] void quit(const QString &why)
{
    std::fprintf(stderr, "class_pupil: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

struct Options {
    QString name, klass, code, tap;
    quint32 seed = 1;
    int pauseMs = 0, timeoutMs = 60000, holdAt = 0, typingMs = 0;
    QStringList program; // the program's own options
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&] {
            if (i + 1 >= args.size())
                quit(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        const auto number = [&] {
            bool ok = false;
            const int n = value().toInt(&ok);
            if (!ok || n < 0)
                quit(QStringLiteral("%1 needs a number").arg(a));
            return n;
        };
        if (a == QLatin1String("--name"))
            o.name = value();
        else if (a == QLatin1String("--klass"))
            o.klass = value();
        else if (a == QLatin1String("--code"))
            o.code = value();
        else if (a == QLatin1String("--tap"))
            o.tap = value();
        else if (a == QLatin1String("--seed"))
            o.seed = quint32(number());
        else if (a == QLatin1String("--pause"))
            o.pauseMs = number();
        else if (a == QLatin1String("--timeout"))
            o.timeoutMs = number();
        else if (a == QLatin1String("--typing"))
            o.typingMs = number();
        else if (a == QLatin1String("--hold-at"))
            o.holdAt = number();
        else
            o.program << a;
    }
    return o;
}

void typeIn(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
}

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList arguments = programArguments(argc, argv);
    const Options o = parse(arguments);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    QStringList boxes;
    AppErrors::setPresenter([&boxes](const QString &, const QString &text) { boxes << text; });

    CommandLine command = parseCommandLine(QStringList{arguments.first()} + o.program);
    if (command.action != CommandLine::Run)
        quit(QStringLiteral("not a pupil's command line: %1").arg(command.text.trimmed()));
    const Settings files = Settings::load();
    if (!files.error.isEmpty())
        quit(files.error.trimmed());
    const Settings settings = withCommandLine(command, files);
    if (!settings.error.isEmpty())
        quit(settings.error.trimmed());

    // What the run told its listeners: the question on screen and what each Next sent.
    // Before the form, which may still speak as it goes.
    qint64 onScreen = 0;
    bool typedOnScreen = false, ended = false;
    int variantsOnScreen = 0;
    QJsonObject sent;
    QFile tap(o.tap);

    TForm1 form;
    std::unique_ptr<ServerClient> client = Listeners::servedBy(form, settings);
    if (!client)
        quit(QStringLiteral("no server in the settings"));
    if (!o.tap.isEmpty()) {
        if (!tap.open(QIODevice::WriteOnly | QIODevice::Append))
            quit(QStringLiteral("cannot write %1").arg(o.tap));
        client->setReceivedTap([&tap](const QString &path, const QByteArray &body) {
            tap.write(path.toUtf8() + '\n' + body + '\n');
            tap.flush();
        });
    }

    QObject::connect(&form, &TForm1::questionShown, [&](const RunEvents::Question &q) {
        onScreen = q.ordinal;
        typedOnScreen = q.typed;
        variantsOnScreen = q.variants;
    });
    QObject::connect(&form, &TForm1::questionAnswered, [&](const RunEvents::Answered &a) {
        if (!a.answered)
            return;
        QString ticks;
        for (int k = 0; k < Scoring::scoredBoxes(a.question.variants); ++k)
            ticks += a.ticked[size_t(k)] ? QLatin1Char('+') : QLatin1Char('-');
        QJsonObject one{{QStringLiteral("ticked"), ticks}};
        if (a.question.typed)
            one.insert(QStringLiteral("typed"), a.typedText);
        sent.insert(QString::number(a.question.ordinal), one);
    });
    QObject::connect(&form, &TForm1::runEnded, [&] { ended = true; });

    const QDeadlineTimer deadline(o.timeoutMs);
    bool sawNoLink = false, sawSaved = false;
    const auto waitFor = [&](const std::function<bool()> &cond, const char *what) {
        while (!cond()) {
            if (deadline.hasExpired())
                quit(QStringLiteral("timed out waiting for %1").arg(QLatin1String(what)));
            QTest::qWait(5);
            sawNoLink = sawNoLink || form.Label55->isVisible();
            sawSaved = sawSaved || form.Label41->isVisible();
        }
    };

    form.show();
    click(form.Button4);
    waitFor([&] { return form.Edit4->isVisible(); }, "the name screen");
    // The pupil types and presses «Далее»; when the server cannot be reached the message
    // says to try again, and the pupil does.
    QString refusal;
    for (;;) {
        if (o.typingMs)
            QTest::qWait(o.typingMs);
        typeIn(form.Edit1, o.name);
        typeIn(form.Edit2, o.klass);
        typeIn(form.Edit4, o.code);
        QTest::keyClick(form.Edit4, Qt::Key_Return);
        waitFor([&] { return form.Panel1->isVisible() || form.Button5->isEnabled(); },
                "the server's begin");
        if (form.Panel1->isVisible())
            break;
        refusal = form.Label54->text();
        if (refusal != ServerClient::unreachableText(settings.server))
            break;
        QTest::qWait(200);
    }
    QJsonObject line{{QStringLiteral("name"), o.name}, {QStringLiteral("klass"), o.klass}};
    if (!form.Panel1->isVisible()) {
        line.insert(QStringLiteral("refused"), refusal);
        line.insert(QStringLiteral("sent"), sent);
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        // A refused pupil leaves as a real one does: no request still in its handshake when
        // the program ends, which would leave the TLS library's state behind it.
        client->settle(3000);
        return 0;
    }

    QRandomGenerator draw(o.seed);
    while (!ended) {
        const qint64 ordinal = onScreen;
        if (ordinal == o.holdAt) {
            std::printf("{\"holding\":%lld,\"pid\":%lld}\n", ordinal,
                        QCoreApplication::applicationPid());
            std::fflush(stdout);
            std::string ignored;
            std::getline(std::cin, ignored);
        }
        if (typedOnScreen) {
            typeIn(form.Edit3, QString::number(draw.bounded(16), 2));
        } else {
            for (int k = 1; k <= variantsOnScreen; ++k)
                if (draw.bounded(2))
                    click(form.findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(k)));
        }
        const QDeadlineTimer thought(o.pauseMs);
        waitFor([&] { return thought.hasExpired(); }, "the think time");
        click(form.Button1);
        waitFor([&] { return ended || onScreen != ordinal; }, "the next question");
    }
    waitFor([&] { return form.Label12->isVisible(); }, "the results screen");
    waitFor([&] { return form.Label19->text() != QStringLiteral("…"); }, "the server's grade");
    line.insert(QStringLiteral("sent"), sent);
    line.insert(QStringLiteral("points"), form.Label14->text());
    line.insert(QStringLiteral("maximum"), form.Label17->text());
    line.insert(QStringLiteral("grade"), form.Label19->text());
    line.insert(QStringLiteral("sawNoLink"), sawNoLink);
    line.insert(QStringLiteral("sawSaved"), sawSaved);
    line.insert(QStringLiteral("boxes"), QJsonArray::fromStringList(boxes));
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    // The end is acknowledged: nothing is left to send.
    client->settle(3000);
    return 0;
}
