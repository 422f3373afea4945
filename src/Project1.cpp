#include "AppErrors.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setApplicationVersion(QStringLiteral(ORMIVAR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("A timed informatics test; reads QWST.txt from the current folder."));
    args.addHelpOption();
    args.addVersionOption();
    const QCommandLineOption intro(QStringLiteral("intro"),
                                   QStringLiteral("Play FILE as the intro clip."),
                                   QStringLiteral("FILE"), TForm1::BundledIntro());
    args.addOption(intro);
    args.process(app);

    try {
        TForm1 Form1(args.value(intro));
        TForm2 Form2;
        Form1.show();
        return app.exec();
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
