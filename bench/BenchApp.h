// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "form/AppErrors.h"

#include <QApplication>
#include <QStringList>
#include <QStyleFactory>

#include <cstdio>

// A benchmark's process as the program's own: offscreen unless told otherwise,
// the program's style, and the error boxes recorded rather than shown.
class BenchApp {
public:
    explicit BenchApp(char *argv0) : argv{argv0, nullptr}, app(Ready(argc), argv)
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        AppErrors::setPresenter([this](const QString &, const QString &text) { boxes << text; });
    }
    ~BenchApp() { AppErrors::resetPresenter(); }

    // False, with the box's text on stderr, when a box came up.
    bool NoBoxes() const
    {
        if (boxes.isEmpty())
            return true;
        std::fprintf(stderr, "box: %s\n", qPrintable(boxes.first()));
        return false;
    }

    int exec() { return QApplication::exec(); }

private:
    static int &Ready(int &argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    int argc = 1;
    char *argv[2];
    QApplication app;
    QStringList boxes;
};
