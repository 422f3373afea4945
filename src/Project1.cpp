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
                       "status 0 when it has no errors and a run goes through."));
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

    // The report names the file as the teacher typed it.
    if (args.isSet(check))
        return runCheck(
            args.positionalArguments().value(0, QString::fromLatin1(TForm1::DefaultQuestionFile)));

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
