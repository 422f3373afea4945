// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of a run: a shown form in DIR, Start, a few Nexts, then the
// process's high-water mark. Run once per file; the difference is what the
// file's size costs.

#include "BenchApp.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"

#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

// A /proc file tells no size: read it to its end.
QByteArray readProcFile(const char *path)
{
    QByteArray bytes;
    if (std::FILE *f = std::fopen(path, "r")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, qsizetype(got));
        std::fclose(f);
    }
    return bytes;
}

// VmHWM from /proc/self/status, in KiB.
long peakKib()
{
    const QByteArray status = readProcFile("/proc/self/status");
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DIR [PICK] (a folder with a QWST.txt)\n", argv[0]);
        return 2;
    }
    const qint64 pick = argc == 3 ? QByteArray(argv[2]).toLongLong() : 0;
    BenchApp app(argv[0]);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "no folder %s\n", argv[1]);
        return 2;
    }

    qint64 shown = 0;
    {
        TForm1 form;
        form.Timer1->stop();
        form.Timer2->stop();
        form.Pick = pick;
        form.show();
        QCoreApplication::processEvents();
        AppErrors::guard([&] { form.Button4Click(); });
        QCoreApplication::processEvents();
        for (int i = 0; i < 5 && (pick > 0 ? form.QuestionNumber < form.QuestionCount
                                           : !form.CurrentLine.is("EXIT"));
             ++i) {
            AppErrors::guard([&] { form.Button1Click(); });
            QCoreApplication::processEvents();
        }
        shown = form.QuestionNumber;
    }
    if (!app.NoBoxes())
        return 1;
    if (shown < 2) {
        std::fprintf(stderr, "the run did not move on\n");
        return 1;
    }
    std::printf("%ld\n", peakKib());
    return 0;
}
