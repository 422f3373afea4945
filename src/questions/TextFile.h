// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstring>

#include <memory>
#include <optional>
#include <vector>

class QStringDecoder;

// How a question file's bytes are decoded for display. The keywords are ASCII in
// every one of them, so reading does not depend on it.
enum class TextEncoding { Utf8, Windows1251, Koi8r, Cp866 };
// The name QStringDecoder knows it by.
const char *codecName(TextEncoding encoding);
// text in encoding's bytes; *lost (if given) tells whether a character has none there and
// became "?". Qt for Windows is built without ICU: there the code pages are Windows' own.
QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lost = nullptr);

// One line as read from a text file. A line longer than Keep bytes keeps only
// its head, so that no line, however long, can exhaust memory.
struct TextLine {
    static constexpr qsizetype Keep = 4096;
    QByteArray head;
    bool cut = false;

    // Exact, case-sensitive, whole-line comparison on the raw bytes. Keywords are
    // literals: the length is known here, so most lines differ at the size.
    template <qsizetype N> bool is(const char (&keyword)[N]) const
    {
        return !cut && head.size() == N - 1 && std::memcmp(head.constData(), keyword, N - 1) == 0;
    }
    // For display, with a cut line marked as such.
    QString text(TextEncoding encoding) const;
    // As text, but a byte-order mark at its start kept as U+FEFF (a decoder drops
    // it): for saying what a line holds.
    QString exactText(TextEncoding encoding) const;
};

// Where a line starts: its byte offset and how many lines come before it.
struct LinePlace {
    qint64 offset = 0;
    qint64 linesBefore = 0;
};

// A question file as a run took it at Start. An ordinary file is kept whole, so that
// a corrected copy saved over it mid-run cannot mix two tests; of a larger one only
// what tells a change is kept, and a change stops the reading.
class FileSnapshot {
public:
    static constexpr qint64 WholeUpTo = 16 * 1024 * 1024;

    // Opens as a run's reading does, with the same errors.
    static std::shared_ptr<const FileSnapshot> take(const QString &name);
    // Bytes that came from elsewhere, read as if a file called name held them.
    static std::shared_ptr<const FileSnapshot> of(const QString &name, QByteArray bytes);

    QString name() const { return m_name; }
    bool isWhole() const { return m_whole; }
    // The file's bytes, when it is kept whole.
    const QByteArray &bytes() const { return m_bytes; }

    // What identifies the file's contents on disk: the same file, size and time of writing.
    struct Identity {
        quint64 device = 0, file = 0;
        // Of the last write and of the last change of any kind (which no tool can set back).
        qint64 size = 0, written = 0, changed = 0;
        bool operator==(const Identity &o) const
        {
            return device == o.device && file == o.file && size == o.size && written == o.written &&
                   changed == o.changed;
        }
        bool operator!=(const Identity &o) const { return !(*this == o); }
    };
    Identity identity() const { return m_identity; }

private:
    QString m_name;
    bool m_whole = false;
    QByteArray m_bytes;
    Identity m_identity;
};

// Text-file reading: bind a name, open at the first line, read whole lines (LF or
// CR LF, no other conversion), seek back to a line met before, close. Every failure
// throws EInOutError.
// A file in UTF-16 or UTF-32 with a byte-order mark reads as its text in UTF-8.
// The keywords of the question blocks, followed at the counting pass's speed: whether every
// block stands as the run will read it, up to the first "EXIT". Lines before the first "#"
// are counted, not judged (the teacher's rule lines). Says only where the shape first
// breaks; the run's own reader then names what is wrong there, in its words.
class BlockShape {
public:
    // A block of more variants than mostVariants breaks the shape at the first too many.
    explicit BlockShape(int mostVariants) : most(mostVariants) {}
    // One line as readLn gives it, without its line end. Inline: the pass calls it for every
    // line, and most lines are texts no keyword is as long as.
    void line(const char *s, qsizetype n, qint64 number)
    {
        // A keyword inside a block is "#", "END." or "EXIT": a line of another size or first
        // byte goes on at once.
        const char c = n > 0 ? s[0] : 0;
        const bool plain = n == 1 ? c != '#' : n != 4 || c != 'E';
        if (plain && state == Variant)
            state = Mark;
        else if (plain && state == Mark && ++marks <= most)
            state = Variant;
        else if (!plain || state != Text)
            step(s, n, number);
    }
    qint64 headLines() const { return head; }
    // The first line that breaks the shape, 0 while none has.
    qint64 brokenAt() const { return broken; }
    // Up to an "EXIT" where a block may end.
    bool whole() const { return state == Ended; }

private:
    void step(const char *s, qsizetype n, qint64 number);
    enum State { Head, Qwst, Text, Gothic, Mark, Variant, NextHash, Ended };
    State state = Head;
    qint64 head = 0;
    qint64 broken = 0;
    int most = 0, marks = 0; // the variants a block may have, and its marks so far
};

class TextFile {
    friend class FileSnapshot;

public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    void assign(const QString &name);
    // Reads the file as the snapshot has it.
    void assign(std::shared_ptr<const FileSnapshot> snapshot);
    void reset();
    void close() noexcept;
#ifdef Q_OS_WIN
    bool isOpen() const
    {
        return fromMemory || handle != nullptr;
    }
#else
    bool isOpen() const
    {
        return fromMemory || fd >= 0;
    }
#endif

    // Reads the next line into line. At the end of the file it leaves line empty
    // and returns false.
    bool readLn(TextLine &line);

    // Reads on up to and including the first line that is exactly stop, and
    // counts the lines on the way that are exactly mark; false when the file ends
    // first. Lines are numbered and checked for UTF-8 as readLn does, but not
    // copied: this is the pass over a whole file.
    // With places, also keeps where each mark line starts.
    // With shape, also follows the question blocks' keywords line by line (see BlockShape).
    bool skipPast(const char *stop, const char *mark, qint64 &marks,
                  std::vector<LinePlace> *places = nullptr, class BlockShape *shape = nullptr);

    // Where the next line starts, for a seek back to it.
    LinePlace place() const
    {
        return {base + pos, lines};
    }
    // Goes on reading at a place that place() or skipPast gave for this open file;
    // line numbers go on from there.
    void seek(const LinePlace &at);

    qint64 lineNumber() const
    {
        return lines;
    }
    bool hadByteOrderMark() const
    {
        return bom;
    }
    // "UTF-16 LE" and the like for a file read through a decoder; null otherwise.
    const char *transcodedFrom() const
    {
        return wideName;
    }
    // Whether every byte read so far forms valid UTF-8.
    bool validUtf8() const
    {
        return utf8Ok && utf8Need == 0;
    }

private:
    void openFile();
    bool fill();
    bool fillWide();
    // skipPast's loop; each(line, size, number) sees every line without its CR.
    template <class Each>
    bool scanPast(const char *stop, const char *mark, qint64 &marks, std::vector<LinePlace> *places,
                  Each &each);
    // Up to max bytes from the file; 0 at its end.
    qint64 readRaw(char *to, qsizetype max);
    void seekRaw(qint64 offset);
    FileSnapshot::Identity openIdentity() const;
    void checkUnchanged() const;
    void checkUtf8(const char *p, qsizetype n);

    QByteArray path;
#ifdef Q_OS_WIN
    QString widePath;
    void *handle = nullptr; // a HANDLE
#else
    int fd = -1;
#endif
    std::shared_ptr<const FileSnapshot> snapshot;
    bool fromMemory = false;
    qint64 memoryAt = 0;
    std::unique_ptr<char[]> buf;
    qint64 base = 0; // where buf starts in the file (in a wide file, in its UTF-8)
    qsizetype pos = 0;
    qsizetype nextRead = 64 * 1024; // bytes the next read asks for
    qsizetype end = 0;
    bool atEnd = false;
    qint64 lines = 0;
    bool bom = false;
    bool utf8Ok = true;
    int utf8Need = 0;
    unsigned char utf8Lo = 0x80;
    unsigned char utf8Hi = 0xBF;
    std::unique_ptr<QStringDecoder> wide;
    const char *wideName = nullptr;
    QByteArray pending; // what was read with the mark and not yet decoded
};
