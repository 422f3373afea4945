// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/TextFile.h"
#include "support/Fixtures.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// The reading layer on its own: line rules, encodings and the I/O error texts.
class TestTextFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Every call in a test function writes to the same path, so a later file replaces the earlier
    // one. The local QFile is closed on return, which puts the bytes on disk before the caller
    // opens the path.
    QString put(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("QWST.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // Goes through the reader's full sequence: assign() names the file, reset() opens it and
    // readLn() gives lines until it returns false. Only the heads are collected, so a line longer
    // than TextLine::Keep comes back shortened.
    static QList<QByteArray> readAll(const QString &path, bool *utf8 = nullptr)
    {
        TextFile file;
        file.assign(path);
        file.reset();
        QList<QByteArray> lines;
        TextLine line;
        while (file.readLn(line))
            lines << line.head;
        // Asked after the last line, because a bad sequence may stand at the very end of the file
        // and is known only once everything has been read.
        if (utf8)
            *utf8 = file.validUtf8();
        return lines;
    }

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("LF") << QByteArray("#\nQWST:\n") << L{"#", "QWST:"};
        QTest::newRow("CR LF") << QByteArray("#\r\nQWST:\r\n") << L{"#", "QWST:"};
        // The last line counts without its line feed. A final line feed, as in the rows above,
        // does not start one more empty line.
        QTest::newRow("no final line feed") << QByteArray("a\nEXIT") << L{"a", "EXIT"};
        QTest::newRow("empty file") << QByteArray() << L{};
        QTest::newRow("line feeds only") << QByteArray("\n\n\n") << L{"", "", ""};
        QTest::newRow("blank kept, not trimmed") << QByteArray(" + \n") << L{" + "};
        QTest::newRow("CR inside a line stays") << QByteArray("a\rb\n") << L{"a\rb"};
        // One CR belongs to the line ending; the one before it is content and stays in the head.
        QTest::newRow("two CRs: only the last goes") << QByteArray("a\r\r\n") << L{"a\r"};
        // The length is given because a QByteArray made from a bare literal would end at the NUL.
        QTest::newRow("NUL inside a line") << QByteArray("a\0b\n", 4) << L{QByteArray("a\0b", 3)};
        QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF#\n") << L{"#"};
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << L{};
        // After the mark come «#», CR, LF, U+0416 and LF, two bytes each. The line ending is found
        // after decoding, and U+0416 comes out as its UTF-8 bytes D0 96.
        QTest::newRow("UTF-16 LE with its mark: read as UTF-8")
            << QByteArray("\xFF\xFE#\0\r\0\n\0\x16\x04\n\0", 12) << L{"#", "\xD0\x96"};
        QTest::newRow("UTF-16 BE with its mark")
            << QByteArray("\xFE\xFF\0E\0X\0I\0T\0\n", 12) << L{"EXIT"};
        // This mark begins with FF FE, the whole mark of UTF-16 LE, so the four-byte mark has to
        // be recognised before the two-byte one.
        QTest::newRow("UTF-32 LE with its mark")
            << QByteArray("\xFF\xFE\0\0#\0\0\0\n\0\0\0", 12) << L{"#"};
        QTest::newRow("UTF-32 BE with its mark")
            << QByteArray("\0\0\xFE\xFF\0\0\0#\0\0\0\n", 12) << L{"#"};
        // The bytes after FF FE are "a" and a zero, not two zeros, so this is UTF-16. The zero
        // character that follows is kept in the line.
        QTest::newRow("UTF-16 with a NUL character") << QByteArray("\xFF\xFE"
                                                                   "a\0\0\0b\0\n\0",
                                                                   10)
                                                     << L{QByteArray("a\0b", 3)};
        // Further on, the same three bytes are content, and such a line is no longer equal to «#».
        QTest::newRow("mark only at the very start")
            << QByteArray("a\n\xEF\xBB\xBF#\n") << L{"a", "\xEF\xBB\xBF#"};
    }
    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(readAll(put(bytes)), lines);
    }

    // Characters of four bytes in UTF-16 fall across every read of a long file.
    void wideAcrossReads()
    {
        const QString line =
            QString(3000, QChar(0x0416)) + QString::fromUtf8("😀") + QStringLiteral("\n");
        QString text;
        // Dropping 0, 1 or 2 letters in turn shifts the later pairs by two bytes at a time, so
        // they do not keep one alignment against the reads. The 40 lines make about 240 KB.
        for (int i = 0; i < 40; ++i)
            text += line.mid(i % 3);
        QStringEncoder e(QStringEncoder::Utf16LE);
        // The encoder writes no byte-order mark by default, so it is put in front by hand; the
        // reader needs it to see UTF-16.
        const QByteArray bytes = "\xFF\xFE" + QByteArray(e(text));
        QList<QByteArray> expected;
        // Splitting leaves an empty piece after the last line feed, which the reader does not
        // report as a line; no real line here is empty. The cut to Keep follows what a head holds.
        for (const QString &l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            expected << l.toUtf8().left(TextLine::Keep);
        bool utf8 = false;
        const QList<QByteArray> lines = readAll(put(bytes), &utf8);
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i].left(100), expected[i].left(100));
        // A pair torn between two reads must not turn into bytes that fail the UTF-8 check.
        QVERIFY(utf8);
    }

    void keywordsExact_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isEnd");
        QTest::newRow("END.") << QByteArray("END.\n") << true;
        QTest::newRow("END. with CR LF") << QByteArray("END.\r\n") << true;
        QTest::newRow("lower case") << QByteArray("end.\n") << false;
        QTest::newRow("trailing blank") << QByteArray("END. \n") << false;
        QTest::newRow("leading blank") << QByteArray(" END.\n") << false;
        QTest::newRow("no period") << QByteArray("END\n") << false;
        // Only the start of such a line is kept, and it does begin with the keyword; the
        // comparison must still take the whole head into account.
        QTest::newRow("a long line that starts with it")
            << QByteArray("END.") + QByteArray(TextLine::Keep * 3, 'x') + '\n'
            << false;
    }
    void keywordsExact()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isEnd);
        TextFile file;
        file.assign(put(line));
        file.reset();
        TextLine l;
        QVERIFY(file.readLn(l));
        // is() compares exactly: no trimming and no folding of case. The line ending is already
        // gone by then, which is why the CR LF row matches.
        QCOMPARE(l.is("END."), isEnd);
    }

    // A line longer than what is kept keeps its head; the rest is read past,
    // and a CR that ends it is still dropped.
    void longLines_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QByteArray>("eol");
        QTest::addColumn<bool>("cut");
        const qsizetype k = TextLine::Keep;
        QTest::newRow("exactly kept, LF") << k << QByteArray("\n") << false;
        // The CR is one byte past what is kept, but it belongs to the line ending, so the line
        // must not be marked as cut.
        QTest::newRow("exactly kept, CR LF") << k << QByteArray("\r\n") << false;
        QTest::newRow("one more, LF") << k + 1 << QByteArray("\n") << true;
        QTest::newRow("one more, CR LF") << k + 1 << QByteArray("\r\n") << true;
        // Longer than one 65536-byte buffer, so the rest of the line has to be skipped over
        // several reads.
        QTest::newRow("beyond the buffer") << qsizetype(300'000) << QByteArray("\n") << true;
    }
    void longLines()
    {
        QFETCH(qsizetype, length);
        QFETCH(QByteArray, eol);
        QFETCH(bool, cut);
        TextFile file;
        // The EXIT line shows where the reader stopped: it comes out whole only if the long line
        // was read past up to its line feed and no further.
        file.assign(put(QByteArray(length, 'x') + eol + "EXIT\n"));
        file.reset();
        TextLine l;
        QVERIFY(file.readLn(l));
        QCOMPARE(l.cut, cut);
        QCOMPARE(l.head, QByteArray(qMin(length, TextLine::Keep), 'x'));
        QVERIFY(file.readLn(l));
        QVERIFY(l.is("EXIT"));
        // However many reads the long line took, it counts as one line.
        QCOMPARE(file.lineNumber(), 2);
    }

    void encodings_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("UTF-8") << QStringLiteral("utf8.txt") << true;
        QTest::newRow("UTF-8 with mark") << QStringLiteral("utf8-bom.txt") << true;
        QTest::newRow("Windows-1251") << QStringLiteral("cp1251-crlf.txt") << false;
        // ASCII is valid UTF-8 as it is, so the flag tells that the bytes fit UTF-8, not that the
        // file holds anything beyond ASCII.
        QTest::newRow("plain ASCII") << QStringLiteral("two-questions-lf.txt") << true;
    }
    void encodings()
    {
        QFETCH(QString, fixtureName);
        QFETCH(bool, utf8);
        bool valid = false;
        const QList<QByteArray> lines = readAll(put(fixture(fixtureName)), &valid);
        QCOMPARE(valid, utf8);
        // Holds for the fixture with a mark as well, so the mark must be gone from the first line.
        QCOMPARE(lines.first(), QByteArray("#"));
    }

    void utf8Validation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Cyrillic") << QByteArray("\xD0\x91\xD0\xB0\n") << true;
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80\n") << true;
        // C0 AF would decode to U+002F, which fits in one byte; UTF-8 forbids the longer form.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF\n") << false;
        // ED A0 80 would be U+D800, half of a UTF-16 pair, which is not a character on its own.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80\n") << false;
        // F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80\n") << false;
        // The sequence is still waiting for its second byte when the file ends, so the end itself
        // has to be checked.
        QTest::newRow("cut at the end of the file") << QByteArray("a\xD0") << false;
        // A line feed does not suspend a sequence: the 91 on the next line can't complete the D0
        // before it.
        QTest::newRow("cut by a line feed") << QByteArray("\xD0\n\x91\n") << false;
        QTest::newRow("Windows-1251 word") << QByteArray("\xC1\xE0\xE9\xF2\n") << false;
    }
    void utf8Validation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        // Starts as the wrong answer, so the test fails if the flag is not written.
        bool got = !valid;
        readAll(put(bytes), &got);
        QCOMPARE(got, valid);
    }

    // The whole-file pass counts, numbers and checks lines exactly as reading them
    // one by one does, wherever the buffer's edges fall.
    void skipPastMatchesReadLn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray filler(65536 - 3, 'x'); // puts the next line across the buffer's edge
        QTest::newRow("LF") << QByteArray("#\na\n#\nEXIT\nrest\n");
        QTest::newRow("CR LF") << QByteArray("#\r\na\r\n#\r\nEXIT\r\n#\r\n");
        QTest::newRow("no EXIT") << QByteArray("#\n#\n");
        QTest::newRow("EXIT without a line feed") << QByteArray("#\nEXIT");
        // The lines "# ", "#\r", "EXIT " and "exit" match neither word. Only the fifth line is a
        // mark and the sixth ends the pass: one mark, line number 6.
        QTest::newRow("near misses") << QByteArray("# \n#\r\r\nEXIT \nexit\n#\nEXIT\n");
        QTest::newRow("keyword across the buffer's edge") << filler + "\n#\nEXIT\n";
        QTest::newRow("CR LF across the buffer's edge")
            << QByteArray(65536 - 2, 'y') + "\r\nEXIT\r\n";
        QTest::newRow("a long line that starts with EXIT")
            << "EXIT" + QByteArray(200000, 'x') + "\n#\nEXIT\n";
        // The first byte of the letter is at offset 65535 and the second at 65536, so the UTF-8
        // check has to carry its state from one buffer to the next.
        QTest::newRow("Cyrillic split by the buffer's edge")
            << QByteArray(65536 - 1, 'z') + "\xD0\x91\n#\nEXIT\n";
        QTest::newRow("Windows-1251") << QByteArray("#\n\xC1\xE0\xE9\xF2\nEXIT\n");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF#\nEXIT\n");
        // The first line takes 140000 bytes in the file and 70000 once decoded, so it passes 65536
        // bytes by either count.
        QTest::newRow("UTF-16 LE, marks across the buffer's edge")
            << QByteArray("\xFF\xFE") +
                   QStringEncoder(QStringEncoder::Utf16LE)(QString(70000, QLatin1Char('w')) +
                                                           QStringLiteral("\n#\nБ\n#\nEXIT\n"));
    }
    void skipPastMatchesReadLn()
    {
        QFETCH(QByteArray, bytes);
        const QString path = put(bytes);
        TextFile one;
        one.assign(path);
        one.reset();
        qint64 marks = 0;
        bool found = false;
        TextLine l;
        std::vector<LinePlace> places;
        // The place is taken before each read, so it is the start of the line that readLn() then
        // gives, not the end of it.
        for (LinePlace at = one.place(); one.readLn(l); at = one.place()) {
            if (l.is("#"))
                places.push_back(at);
            marks += l.is("#");
            if (l.is("EXIT")) {
                found = true;
                // Leaves the file right after the EXIT line, where skipPast() has to stop as well.
                // Without an EXIT the loop runs to the end of the file and found stays false.
                break;
            }
        }
        TextFile pass;
        pass.assign(path);
        pass.reset();
        qint64 passMarks = 0;
        std::vector<LinePlace> passPlaces;
        QCOMPARE(pass.skipPast("EXIT", "#", passMarks, &passPlaces), found);
        QCOMPARE(passMarks, marks);
        QCOMPARE(qint64(passPlaces.size()), marks);
        QCOMPARE(pass.lineNumber(), one.lineNumber());
        QCOMPARE(pass.validUtf8(), one.validUtf8());
        // Both go on from the same place.
        TextLine a, b;
        // The return values are compared, not required to be true: where nothing follows EXIT, or
        // there is none, both calls must report the end.
        QCOMPARE(pass.readLn(b), one.readLn(a));
        QCOMPARE(b.head, a.head);
        // A seek to a mark, backwards from wherever the file is, reads it and the lines
        // after it with their own numbers.
        for (size_t i = 0; i < places.size(); ++i) {
            QCOMPARE(passPlaces[i].offset, places[i].offset);
            QCOMPARE(passPlaces[i].linesBefore, places[i].linesBefore);
        }
        for (auto it = passPlaces.crbegin(); it != passPlaces.crend(); ++it) {
            // A place holds the line count along with the offset, so a seek sets both. Without the
            // count the numbers after a jump back would go on from where the pass had stopped.
            pass.seek(*it);
            QVERIFY(pass.readLn(b));
            QVERIFY(b.is("#"));
            QCOMPARE(pass.lineNumber(), it->linesBefore + 1);
        }
    }

    void decodeForDisplay()
    {
        TextLine l;
        l.head = "\xC1\xE0\xE9\xF2";
        QCOMPARE(l.text(TextEncoding::Windows1251), QStringLiteral("Байт"));
        l.head = "\xD0\x91\xD0\xB0\xD0\xB9\xD1\x82";
        QCOMPARE(l.text(TextEncoding::Utf8), QStringLiteral("Байт"));
        // A cut head never shows half of a character.
        l.head = "\xD0\x91\xD0";
        // The last D0 is a lone first byte. With cut set it is dropped rather than shown as a
        // damaged character, and the ellipsis marks the missing rest.
        l.cut = true;
        QCOMPARE(l.text(TextEncoding::Utf8), QStringLiteral("Б…"));
    }

    void openErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing" << 2 << "File not found";
#ifdef Q_OS_WIN
        // Windows tells a missing folder from a missing file, as the old programs reported it.
        QTest::newRow("missing folder") << "missing folder" << 3 << "Path not found";
#else
        // The system's open gives the same error whether the file or a folder on the way to it is
        // missing, so both rows expect code 2.
        QTest::newRow("missing folder") << "missing folder" << 2 << "File not found";
#endif
        QTest::newRow("folder in the file's place") << "folder" << 5 << "File access denied";
        // Opening a FIFO for reading normally waits for a writer, and there is none here: the
        // refusal has to come without such a wait.
        QTest::newRow("FIFO in the file's place") << "fifo" << 5 << "File access denied";
        QTest::newRow("unreadable") << "unreadable" << 5 << "File access denied";
        // A plain file stands where the path needs a folder, which is a different error from a
        // missing name.
        QTest::newRow("under a plain file") << "under file" << 3 << "Path not found";
    }
    void openErrors()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        // A folder of its own for each row, so a FIFO or an unreadable file left at the path can't
        // get in the way of the next one.
        QTemporaryDir here;
        QString path = here.filePath(QStringLiteral("QWST.txt"));
        if (kind == QLatin1String("missing folder"))
            path = here.filePath(QStringLiteral("nowhere/QWST.txt"));
        else if (kind == QLatin1String("folder"))
            QDir(here.path()).mkdir(QStringLiteral("QWST.txt"));
#ifdef Q_OS_WIN
        else if (kind == QLatin1String("fifo") || kind == QLatin1String("unreadable"))
            QSKIP("no FIFOs and no mode bits on Windows");
#else
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("unreadable")) {
            // Mode bits do not stop root, so the open would succeed and the row would fail for no
            // reason of the reader's.
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.setPermissions({});
        }
#endif
        else if (kind == QLatin1String("under file")) {
            QFile f(here.filePath(QStringLiteral("plain")));
            // Opening for writing is enough to create the file; its contents don't matter, as the
            // path below only goes through it.
            f.open(QIODevice::WriteOnly);
            path = here.filePath(QStringLiteral("plain/QWST.txt"));
        }
        TextFile file;
        file.assign(path);
        try {
            file.reset();
            QFAIL("the open succeeded");
        } catch (const EInOutError &e) {
            QCOMPARE(e.ErrorCode, code);
            QCOMPARE(e.message(), message);
        }
        // A failed reset() must leave the object closed, not half open.
        QVERIFY(!file.isOpen());
    }

    void readWhenNotOpen()
    {
        TextFile file;
        TextLine l;
        // Neither assign() nor reset() has been called, and the read reports this by an exception,
        // not by the false that means the end of the file.
        QVERIFY_THROWS_EXCEPTION(EInOutError, file.readLn(l));
    }

    // Reopening releases the earlier descriptor.
    void reopenReleases()
    {
        const QString path = put("EXIT\n");
        TextFile file;
        file.assign(path);
        // Counted after assign(), which only names the file, so the one handle added later comes
        // from reset(). A negative count means that the handles can't be counted here.
        const qsizetype before = openHandles();
        if (before < 0)
            QSKIP("no handle count here");
        for (int i = 0; i < 500; ++i)
            file.reset();
        // After 500 opens just one handle more than before; if reset() kept the earlier one, there
        // would be 500.
        QCOMPARE(openHandles(), before + 1);
        file.close();
        QCOMPARE(openHandles(), before);
    }
};

// Runs on a QCoreApplication, as reading files needs no GUI. The moc output is included after the
// class because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
