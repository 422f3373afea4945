// SPDX-License-Identifier: GPL-3.0-or-later
// A bank of 10,000 GIFT questions brought in (read and written as a question file)
// against reading that file as text, line by line, as a run's counting pass reads it.
// Prints "import_ms read_ms", the best of the rounds each way.
//
// With "--peak MB": a GIFT bank of about MB megabytes written to a file, then brought in by
// --import in a process of its own; prints "peak_mib bank_mib", the import's peak resident
// memory against the bank's size (the goal: at most three times the bank).
#include "exchange/Exchange.h"
#include "questions/TextFile.h"
#include "support/GiftBank.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The import alone, as --import runs it; its own peak in KiB on the first line of stdout.
int importOnly(const char *bank, const char *to)
{
    std::FILE *sink = std::fopen("/dev/null", "w");
    const int status = Exchange::runImport(QString::fromLocal8Bit(bank), QString::fromLocal8Bit(to),
                                           sink ? sink : stderr);
    if (sink)
        std::fclose(sink);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return status;
}

int peak(const char *self, int megabytes)
{
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    QFile f(bank);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    // Pieces of 10,000 questions until the bank is as large as asked.
    const QByteArray piece = giftBank(10000).toUtf8();
    while (f.size() < qint64(megabytes) * 1024 * 1024)
        if (f.write(piece) != piece.size())
            return 1;
    const qint64 size = f.size();
    f.close();
    QProcess child;
    child.start(QString::fromLocal8Bit(self),
                {QStringLiteral("--import-only"), bank, dir.filePath(QStringLiteral("QWST.txt"))});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return 1;
    const double kib = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
    std::printf("%.1f %.1f\n", kib / 1024, double(size) / (1024 * 1024));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--import-only") == 0)
        return importOnly(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return peak(argv[0], std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const QString gift = giftBank(10000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QWST.txt"));
    qint64 importing = std::numeric_limits<qint64>::max();
    qint64 reading = importing;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        Exchange::Bank bank = Exchange::readGift(gift);
        const QByteArray ours = Exchange::writeOrmivar(bank);
        importing = qMin(importing, t.nsecsElapsed());
        if (bank.questions.size() != 10000)
            return 1;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ours) != ours.size())
            return 1;
        f.close();
        t.restart();
        TextFile file;
        file.assign(path);
        file.reset();
        TextLine line;
        qint64 chars = 0;
        while (file.readLn(line))
            chars += line.text(TextEncoding::Utf8).size();
        reading = qMin(reading, t.nsecsElapsed());
        if (chars == 0)
            return 1;
    }
    std::printf("%.3f %.3f\n", double(importing) / 1e6, double(reading) / 1e6);
    return 0;
}
