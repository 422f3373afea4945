#include "AppErrors.h"
#include "QuestionCheck.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStyleFactory>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // These print and leave, so they need no screen; a check takes the test on a
    // window nobody sees.
    for (int i = 1; i < argc; ++i)
        for (const char *quiet : {"--check", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], quiet) == 0)
                qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setApplicationVersion(QStringLiteral(ORMIVAR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral(
        "A timed informatics test for grades 10-11. Without FILE it reads QWST.txt in the "
        "current folder."));
    args.addHelpOption();
    args.addVersionOption();
    const QCommandLineOption intro(QStringLiteral("intro"),
                                   QStringLiteral("Play FILE as the intro clip."),
                                   QStringLiteral("FILE"), TForm1::BundledIntro());
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Check the question file and print every problem with its line; exit "
                       "status 0 when a run goes through."));
    args.addOption(intro);
    args.addOption(check);
    args.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("The question file (default: QWST.txt)."),
                               QStringLiteral("[FILE]"));
    args.process(app);
    if (args.positionalArguments().size() > 1)
        args.showHelp(2);
    // An absolute path, so that the test is the same file whatever the folder.
    const QString questions =
        args.positionalArguments().isEmpty()
            ? QString::fromLatin1(TForm1::DefaultQuestionFile)
            : QFileInfo(args.positionalArguments().first()).absoluteFilePath();

    if (args.isSet(check)) {
        const CheckReport report = checkQuestionFile(questions);
        std::fputs(formatReport(questions, report).toUtf8().constData(), stdout);
        return report.runGoesThrough ? 0 : 1;
    }

    try {
        TForm1 Form1(args.value(intro));
        Form1.QuestionFileName = questions;
        TForm2 Form2;
        Form1.show();
        return app.exec();
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
