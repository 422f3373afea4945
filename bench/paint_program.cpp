// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself, its own main block with everything it does before the window shows
// (the command line, the settings, the catalogues, the question file's rules), started
// without the intro, up to the welcome screen's first paint. Project1.cpp is built into
// this program with its main renamed, and the watch is put on each application it makes.

#include "FirstPaint.h"

#include <QApplication>

int ormivar_main(int argc, char *argv[]);

namespace {

FirstPaint::Watch *watch = nullptr;

// Called as each application is made: the window's is the one with widgets.
void onApplication()
{
    if (watch && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        watch->mark("app");
        watch->watchNamed("Form1");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    FirstPaint::Watch w(argc, argv, nullptr);
    if (!w.ok(argv[0]))
        return 2;
    watch = &w;
    qAddPreRoutine(onApplication);
    char intro[] = "--intro", none[] = "";
    char *args[] = {argv[0], intro, none, nullptr};
    return ormivar_main(3, args);
}
