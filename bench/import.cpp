// SPDX-License-Identifier: GPL-3.0-or-later
// A bank of 10,000 GIFT questions brought in (read and written as a question file)
// against reading that file as text, line by line, as a run's counting pass reads it.
// Prints "import_ms read_ms", the best of the rounds each way.
#include "questions/TextFile.h"
#include "support/GiftBank.h"
#include "exchange/Exchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <limits>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
