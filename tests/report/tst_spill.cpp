// SPDX-License-Identifier: GPL-3.0-or-later
// What the report keeps on disk instead of in memory: rows that come back as they went in,
// and sorts on disk that give what a stable sort in memory gives, however many pieces.
#include "report/ReportData.h"
#include "report/Spill.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

struct Item {
    qint32 key = 0, added = 0; // the sort's key; its place in the order added
};
struct ItemCodec {
    void encode(QByteArray &out, const Item &i) const
    {
        Spill::Out o(out);
        o.pod(i.key);
        o.pod(i.added);
    }
    bool decode(const QByteArray &in, Item &i) const
    {
        Spill::In r(in);
        i.key = r.pod<qint32>();
        i.added = r.pod<qint32>();
        return r.done();
    }
};

// Refuses the record whose key is 13, as a codec refuses a damaged one.
struct PickyCodec : ItemCodec {
    bool decode(const QByteArray &in, Item &i) const
    {
        return ItemCodec::decode(in, i) && i.key != 13;
    }
};

Report::RunRow row()
{
    Report::RunRow r;
    r.klass = QStringLiteral("10 а");
    r.classKey = QStringLiteral("10А");
    r.name = QStringLiteral("Ёжикова Аня \U0001F600"); // beyond 16 bits, too
    r.host = QStringLiteral("pc-7");
    r.login = QStringLiteral("pupil7");
    r.endedBy = Outcome::Ending::Time;
    r.note = QStringLiteral("за вопрос 2 записано баллов 4, по отметкам 3");
    r.file = QStringLiteral("/srv/QWST.txt");
    r.sha256 = QString(64, QLatin1Char('a'));
    r.started = QDateTime(QDate(2026, 12, 21), QTime(9, 0, 5), Qt::OffsetFromUTC, 3 * 3600);
    r.ended = QDateTime(QDate(2026, 12, 21), QTime(6, 10), Qt::UTC);
    r.points = 7;
    r.maximum = 12;
    r.fraction = 5;
    r.grade = 3;
    r.nowPoints = 9;
    r.nowFraction = 8;
    r.nowGrade = 4;
    r.scale = {20, 30, 40};
    r.regraded = true;
    Report::Mark m;
    m.number = 2;
    m.ticked = 0b0101;
    m.keyed = 0b0011;
    m.setOrder({3, 2, 1, 0, 4, 5});
    m.answered = false;
    m.setScoring(Rules::Scoring::Deduction);
    m.variants = 3;
    r.marks = {Report::Mark(), m};
    r.typed = {{3, QStringLiteral("  1011 ")}};
    r.attempt = 2;
    r.rules = QStringLiteral("время 10 мин");
    r.read = 41;
    return r;
}

} // namespace

class TestSpill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sorted_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("piece"); // items sorted in memory at a time
        QTest::addColumn<int>("keys");  // distinct keys: fewer than items, and ties abound
        QTest::newRow("nothing") << 0 << 4 << 1;
        QTest::newRow("fewer than a piece") << 3 << 4 << 2;
        QTest::newRow("exactly a piece") << 4 << 4 << 4;
        QTest::newRow("several pieces, ties across them") << 50 << 4 << 3;
        QTest::newRow("more pieces than are merged at once") << 400 << 2 << 7;
        QTest::newRow("all equal") << 300 << 2 << 1;
    }
    void sorted()
    {
        QFETCH(int, count);
        QFETCH(int, piece);
        QFETCH(int, keys);
        QRandomGenerator random(quint32(count * 31 + piece));
        std::vector<Item> items;
        for (int i = 0; i < count; ++i)
            items.push_back({qint32(random.bounded(keys)), i});
        auto less = [](const Item &a, const Item &b) { return a.key < b.key; };
        Spill::Sorter<Item, ItemCodec, decltype(less)> sorter(std::make_shared<ItemCodec>(), less,
                                                              size_t(piece));
        for (Item i : items)
            sorter.add(std::move(i));
        const Spill::File<Item, ItemCodec> file = sorter.finish();
        std::stable_sort(items.begin(), items.end(), less);
        QVERIFY(file.ok());
        QCOMPARE(file.size(), qint64(count));
        // Read twice, and at once: each reader goes at its own pace.
        auto first = file.begin(), second = file.begin();
        for (const Item &expected : items) {
            QVERIFY(first.valid() && second.valid());
            QCOMPARE(first->key, expected.key);
            QCOMPARE(first->added, expected.added);
            QCOMPARE(second->added, expected.added);
            first.advance();
            second.advance();
        }
        QVERIFY(!first.valid());
    }

    // A row read back is the row written, with the strings that repeat read from the table.
    void rowRoundTrip()
    {
        Report::RowFile file;
        const Report::RunRow written = row();
        Report::RunRow empty;
        file.append(written);
        file.append(empty);
        file.append(written);
        std::vector<Report::RunRow> read;
        for (const Report::RunRow &r : file)
            read.push_back(r);
        QVERIFY(file.ok());
        QCOMPARE(read.size(), size_t(3));
        for (const Report::RunRow &r : {read[0], read[2]}) {
            for (auto field :
                 {&Report::RunRow::klass, &Report::RunRow::classKey, &Report::RunRow::name,
                  &Report::RunRow::host, &Report::RunRow::login, &Report::RunRow::note,
                  &Report::RunRow::file, &Report::RunRow::sha256, &Report::RunRow::rules,
                  &Report::RunRow::remark})
                QCOMPARE(r.*field, written.*field);
            QCOMPARE(r.endedBy, written.endedBy);
            QCOMPARE(QDateTime(r.started), QDateTime(written.started));
            QCOMPARE(QDateTime(r.started).offsetFromUtc(), 3 * 3600);
            QCOMPARE(QDateTime(r.ended), QDateTime(written.ended));
            QCOMPARE(r.points, written.points);
            QCOMPARE(r.maximum, written.maximum);
            QCOMPARE(r.fraction, written.fraction);
            QCOMPARE(r.grade, written.grade);
            QCOMPARE(r.nowPoints, written.nowPoints);
            QCOMPARE(r.nowFraction, written.nowFraction);
            QCOMPARE(r.nowGrade, written.nowGrade);
            QVERIFY(r.scale == written.scale);
            QCOMPARE(r.regraded, true);
            QCOMPARE(r.attempt, written.attempt);
            QCOMPARE(r.read, written.read);
            QCOMPARE(r.typed, written.typed);
            QCOMPARE(r.marks.size(), 2);
            QCOMPARE(r.marks[1].number, 2);
            QCOMPARE(r.marks[1].ticked, 0b0101u);
            QCOMPARE(r.marks[1].keyed, 0b0011u);
            QCOMPARE(r.marks[1].variant(0), 3);
            QCOMPARE(bool(r.marks[1].answered), false);
            QCOMPARE(int(r.marks[1].scoring), int(Rules::Scoring::Deduction));
            QCOMPARE(int(r.marks[1].variants), 3);
            QCOMPARE(int(r.marks[0].variants), 4);
        }
        QVERIFY(read[1].name.isEmpty());
        QVERIFY(!read[1].started.isValid());
        QVERIFY(read[1].marks.isEmpty());
    }

    // A record that does not decode ends the reading, and the file says it is incomplete.
    void undecodableRecord()
    {
        Spill::File<Item, PickyCodec> file;
        for (qint32 k : {1, 2, 13, 4})
            file.append({k, 0});
        QVERIFY(file.ok());
        QList<qint32> read;
        for (const Item &i : file)
            read << i.key;
        QCOMPARE(read, QList<qint32>({1, 2}));
        QVERIFY(!file.ok());
    }

    // A record cut short or with a string not in the table is not a row.
    void damagedRow_data()
    {
        QTest::addColumn<int>("cut"); // bytes taken off the end; -1: the class's number spoilt
        QTest::newRow("cut by one byte") << 1;
        QTest::newRow("cut in the middle") << 40;
        QTest::newRow("a string the table does not have") << -1;
    }
    void damagedRow()
    {
        QFETCH(int, cut);
        Report::RowCodec codec;
        QByteArray bytes;
        codec.encode(bytes, row());
        if (cut >= 0)
            bytes.chop(cut);
        else
            bytes[0] = char(0x70);
        Report::RunRow r;
        QVERIFY(!codec.decode(bytes, r));
    }
};

QTEST_GUILESS_MAIN(TestSpill)
#include "tst_spill.moc"
