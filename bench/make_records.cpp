// SPDX-License-Identifier: GPL-3.0-or-later
// Fills a folder with N records of a 20-question test, as a term of lessons would; with a
// question file, the records are runs of that file (its hash and path).
#include "results/Journal.h"
#include "run/Outcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const QString questions = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString sha = questions.isEmpty() ? QString() : Journal::fileSha256(questions);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const qint64 n = QByteArray(argv[2]).toLongLong();
    QDir().mkpath(dir);
    QRandomGenerator rng(1);
    const QDateTime start(QDate(2026, 9, 1), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    for (qint64 i = 0; i < n; ++i) {
        Journal::Record r;
        r.program = QStringLiteral("0.1.0");
        r.name = QStringLiteral("Ученик %1").arg(i);
        r.klass = QStringLiteral("%1%2").arg(10 + i % 2).arg(QChar(0x410 + int(i % 4)));
        r.host = QStringLiteral("pc-%1").arg(i % 30);
        r.login = QStringLiteral("pupil%1").arg(i % 30);
        r.started = start.addSecs(i * 60);
        r.ended = r.started.addSecs(300 + i % 100);
        r.questionFile = questions.isEmpty() ? QStringLiteral("/mnt/school/QWST.txt") : questions;
        r.sha256 = !sha.isEmpty() ? sha : QString(64, QLatin1Char(i % 10 == 0 ? 'b' : 'a'));
        r.questionCount = 20;
        r.maximum = 80;
        for (qint64 q = 1; q <= 20; ++q) {
            Journal::Answer a;
            a.number = q;
            for (int k = 0; k < 4; ++k) {
                a.keyed[k] = (q + k) % 3 == 0;
                a.ticked[k] = rng.bounded(4) ? a.keyed[k] : !a.keyed[k];
                a.points += a.ticked[k] == a.keyed[k];
            }
            r.points += a.points;
            r.answers << a;
        }
        r.endedBy = Outcome::Ending::Finished;
        r.grade = Outcome::grade(r.points, r.maximum);
        // Written plainly: the generator is not what is measured, and a sync a file is slow.
        QFile f(QDir(dir).filePath(QStringLiteral("%1.json").arg(i, 6, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly) || f.write(r.toJson()) < 0)
            qFatal("%s", qPrintable(f.errorString()));
    }
    return 0;
}
