// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up, intro included, as its main block does it, up to
// the window's first paint. Built a second time without the intro, to tell the
// clip's share from the window's.

#include "FirstPaint.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "form/Unit2.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaint::Watch watch(argc, argv, &app);
    if (!watch.ok(argv[0]))
        return 2;
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    watch.mark("app");

    try {
#ifdef PAINT_WITHOUT_INTRO
        TForm1 Form1;
#else
        TForm1 Form1(TForm1::BundledIntro());
#endif
        watch.mark("form");
        TForm2 Form2;
        watch.watch(&Form1);
        Form1.show();
        return app.exec();
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
