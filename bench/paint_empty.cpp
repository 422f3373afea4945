// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the welcome screen's first paint: an empty Qt Widgets window of the same
// size, nothing in it, up to its first paint.

#include "FirstPaint.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaint::Watch watch(argc, argv, &app);
    if (!watch.ok(argv[0]))
        return 2;
    watch.mark("app");
    QWidget window;
    window.setFixedSize(688, 446);
    watch.watch(&window);
    window.show();
    return app.exec();
}
