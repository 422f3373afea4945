// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qsizetype BufferSize = 64 * 1024;

} // namespace

std::shared_ptr<const FileSnapshot> FileSnapshot::take(const QString &name)
{
    auto taken = std::make_shared<FileSnapshot>();
    taken->m_name = name;
    TextFile file;
    file.assign(name);
    file.openFile();
    // A copy being saved at that very moment: take it again once it has settled.
    for (int attempt = 0; attempt < 3; ++attempt) {
        taken->m_identity = file.openIdentity();
        taken->m_whole = taken->m_identity.size <= WholeUpTo;
        if (!taken->m_whole)
            return taken;
        file.seekRaw(0);
        QByteArray bytes(qsizetype(taken->m_identity.size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.readRaw(bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            got += qsizetype(n);
        }
        if (got == taken->m_identity.size && file.openIdentity() == taken->m_identity) {
            bytes.truncate(got);
            taken->m_bytes = std::move(bytes);
            return taken;
        }
    }
    throw EFileChanged(name);
}

std::shared_ptr<const FileSnapshot> FileSnapshot::of(const QString &name, QByteArray bytes)
{
    auto made = std::make_shared<FileSnapshot>();
    made->m_name = name;
    made->m_whole = true;
    made->m_identity.size = bytes.size();
    made->m_bytes = std::move(bytes);
    return made;
}

const char *codecName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Windows1251: return "windows-1251";
    case TextEncoding::Koi8r: return "KOI8-R";
    case TextEncoding::Cp866: return "IBM866";
    }
    return "UTF-8";
}

QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lost)
{
    if (lost)
        *lost = false;
    if (encoding == TextEncoding::Utf8)
        return text.toUtf8();
#ifdef Q_OS_WIN
    const UINT page = encoding == TextEncoding::Windows1251 ? 1251
                      : encoding == TextEncoding::Koi8r     ? 20866
                                                            : 866;
    if (text.isEmpty())
        return {};
    const auto wide = reinterpret_cast<const wchar_t *>(text.utf16());
    // No best fit: a character the page lacks is "?", never a look-alike that reads otherwise.
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, int(text.size()), nullptr,
                                      0, nullptr, nullptr);
    QByteArray bytes(n, Qt::Uninitialized);
    WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, int(text.size()), bytes.data(), n,
                        nullptr, &usedDefault);
    if (lost)
        *lost = usedDefault;
    return bytes;
#else
    QStringEncoder e(codecName(encoding));
    QByteArray bytes = e(text);
    if (lost)
        *lost = e.hasError();
    return bytes;
#endif
}

namespace {

// Qt for Windows is built without ICU: the code pages come from Windows itself.
QString decode(const QByteArray &bytes, TextEncoding encoding, bool *invalid = nullptr,
               bool keepMark = false)
{
#ifdef Q_OS_WIN
    if (encoding != TextEncoding::Utf8) {
        const UINT page = encoding == TextEncoding::Windows1251 ? 1251
                          : encoding == TextEncoding::Koi8r     ? 20866
                                                                : 866;
        if (bytes.isEmpty())
            return {};
        const int n =
            MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
        QString s(n, Qt::Uninitialized);
        MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(s.data()), n);
        return s;
    }
#endif
    QStringDecoder decoder(codecName(encoding), keepMark ? QStringDecoder::Flag::ConvertInitialBom
                                                         : QStringDecoder::Flag::Default);
    QString s = decoder(bytes);
    if (invalid)
        *invalid = decoder.hasError();
    // ICU's IBM866 swaps three ASCII controls (0x1A reads as U+001C): a byte is
    // shown as what it is, as Windows reads it.
    static const bool swapped =
        QStringDecoder(codecName(TextEncoding::Cp866))(QByteArray("\x1A")) == QString(QChar(0x1C));
    if (encoding == TextEncoding::Cp866 && swapped)
        for (QChar &c : s)
            c = c == QChar(0x1C)   ? QChar(0x1A)
                : c == QChar(0x7F) ? QChar(0x1C)
                : c == QChar(0x1A) ? QChar(0x7F)
                                   : c;
    return s;
}

QString decoded(const TextLine &line, TextEncoding encoding, bool keepMark)
{
    const bool utf8 = encoding == TextEncoding::Utf8;
    QByteArray bytes = line.head;
    if (line.cut && utf8) {
        // Do not show half of a character where the head was cut.
        qsizetype i = bytes.size();
        while (i > 0 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80)
            --i;
        if (i > 0 && static_cast<unsigned char>(bytes[i - 1]) >= 0xC0)
            bytes.truncate(i - 1);
    }
    bool invalid = false;
    QString s = decode(bytes, encoding, &invalid, keepMark);
    // A line in Windows-1251 inside a UTF-8 file shows as it was written.
    if (utf8 && invalid)
        s = decode(bytes, TextEncoding::Windows1251);
    if (line.cut)
        s += QChar(0x2026);
    return s;
}

} // namespace

QString TextLine::text(TextEncoding encoding) const
{
    return decoded(*this, encoding, false);
}

QString TextLine::exactText(TextEncoding encoding) const
{
    return decoded(*this, encoding, true);
}

TextFile::TextFile() = default;

TextFile::~TextFile()
{
    close();
}

void TextFile::assign(const QString &name)
{
    close();
    snapshot.reset();
    path = QFile::encodeName(name);
#ifdef Q_OS_WIN
    widePath = QDir::toNativeSeparators(name);
#endif
}

void TextFile::assign(std::shared_ptr<const FileSnapshot> taken)
{
    assign(taken->name());
    snapshot = std::move(taken);
}

void TextFile::openFile()
{
#ifdef Q_OS_WIN
    // The wide path, so that Cyrillic folder names open; an editor may keep the file open.
    HANDLE h =
        CreateFileW(reinterpret_cast<const wchar_t *>(widePath.utf16()), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EInOutError::fromWinError(GetLastError());
    // A device or a pipe in the file's place ("CON", "\\.\pipe\...") is refused as on Linux.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw EInOutError::fromWinError(ERROR_ACCESS_DENIED);
    }
    handle = h;
#else
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    int f = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0)
        throw EInOutError::fromErrno(errno);
    struct stat st {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(f);
        throw EInOutError::fromErrno(err);
    }
    ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
    fd = f;
#endif
}

void TextFile::reset()
{
    close();
    if (snapshot && snapshot->isWhole()) {
        fromMemory = true;
        memoryAt = 0;
    } else {
        openFile();
        if (snapshot && openIdentity() != snapshot->identity()) {
            close();
            throw EFileChanged(snapshot->name());
        }
    }
    if (!buf)
        buf = std::make_unique<char[]>(BufferSize);
    base = pos = end = 0;
    nextRead = BufferSize;
    atEnd = false;
    lines = 0;
    utf8Ok = true;
    utf8Need = 0;
    wide.reset();
    wideName = nullptr;
    pending.clear();
    // Editors on teachers' machines write a byte-order mark; it is not text.
    while (!atEnd && end < 4 && fill()) {
    }
    const auto starts = [&](const char *mark, qsizetype n) {
        return end >= n && std::memcmp(buf.get(), mark, size_t(n)) == 0;
    };
    // "Unicode" in Notepad: read through a decoder, as the UTF-8 it stands for.
    static const struct {
        const char *mark;
        qsizetype size;
        QStringDecoder::Encoding encoding;
        const char *name;
    } Wide[] = {
        {"\xFF\xFE\0\0", 4, QStringDecoder::Utf32LE, "UTF-32 LE"},
        {"\0\0\xFE\xFF", 4, QStringDecoder::Utf32BE, "UTF-32 BE"},
        {"\xFF\xFE", 2, QStringDecoder::Utf16LE, "UTF-16 LE"},
        {"\xFE\xFF", 2, QStringDecoder::Utf16BE, "UTF-16 BE"},
    };
    for (const auto &w : Wide)
        if (starts(w.mark, w.size)) {
            bom = true;
            wideName = w.name;
            wide = std::make_unique<QStringDecoder>(w.encoding, QStringDecoder::Flag::Default);
            pending = QByteArray(buf.get() + w.size, end - w.size);
            pos = end = 0;
            return;
        }
    const qsizetype head = qMin<qsizetype>(end, 3);
    // A byte-order mark alone in the file, or cut short by its end, is still a mark.
    bom = head > 0 && std::memcmp(buf.get(), "\xEF\xBB\xBF", size_t(head)) == 0;
    if (bom)
        pos = head;
}

void TextFile::close() noexcept
{
    fromMemory = false;
#ifdef Q_OS_WIN
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
#else
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
#endif
}

qint64 TextFile::readRaw(char *to, qsizetype max)
{
    if (fromMemory) {
        const QByteArray &bytes = snapshot->bytes();
        const qint64 n = qBound<qint64>(0, bytes.size() - memoryAt, max);
        std::memcpy(to, bytes.constData() + memoryAt, size_t(n));
        memoryAt += n;
        return n;
    }
#ifdef Q_OS_WIN
    DWORD n = 0;
    if (!ReadFile(handle, to, DWORD(qMin<qsizetype>(max, 1 << 30)), &n, nullptr)) {
        const DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE)
            return 0;
        throw EInOutError::fromWinError(err);
    }
#else
    ssize_t n = 0;
    for (;;) {
        n = ::read(fd, to, size_t(max));
        if (n >= 0)
            break;
        if (errno != EINTR)
            throw EInOutError::fromErrno(errno);
    }
#endif
    // Asked after the read: bytes of a copy saved over the file are never taken as the run's.
    checkUnchanged();
    return qint64(n);
}

FileSnapshot::Identity TextFile::openIdentity() const
{
    FileSnapshot::Identity id;
#ifdef Q_OS_WIN
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        throw EInOutError::fromWinError(GetLastError());
    id.device = info.dwVolumeSerialNumber;
    id.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.written =
        (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        id.changed = basic.ChangeTime.QuadPart;
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw EInOutError::fromErrno(errno);
    id.device = quint64(st.st_dev);
    id.file = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.written = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    return id;
}

void TextFile::checkUnchanged() const
{
    if (snapshot && !snapshot->isWhole() && openIdentity() != snapshot->identity())
        throw EFileChanged(snapshot->name());
}

void TextFile::seekRaw(qint64 offset)
{
    if (fromMemory) {
        memoryAt = qBound<qint64>(0, offset, snapshot->bytes().size());
        return;
    }
#ifdef Q_OS_WIN
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
        throw EInOutError::fromWinError(GetLastError());
#else
    if (::lseek(fd, off_t(offset), SEEK_SET) < 0)
        throw EInOutError::fromErrno(errno);
#endif
}

// Appends more of the file to the buffer; false at the end of the file.
bool TextFile::fill()
{
    if (pos == end) {
        base += end;
        pos = end = 0;
    }
    if (wide)
        return fillWide();
    const qint64 n = readRaw(buf.get() + end, qMin(BufferSize - end, nextRead));
    nextRead = BufferSize;
    if (n == 0) {
        atEnd = true;
        return false;
    }
    end += qsizetype(n);
    return true;
}

// Decodes more of a wide file into the buffer. Every character takes at most 1.5
// times its size in UTF-8, so a read of two thirds of the room always fits.
bool TextFile::fillWide()
{
    for (;;) {
        QByteArray raw;
        if (!pending.isEmpty()) {
            raw.swap(pending);
        } else {
            raw.resize((BufferSize - end) * 2 / 3 / 4 * 4);
            const qint64 n = readRaw(raw.data(), raw.size());
            if (n == 0) {
                atEnd = true;
                return false;
            }
            raw.truncate(qsizetype(n));
        }
        const QByteArray text = QString((*wide)(raw)).toUtf8();
        if (text.isEmpty())
            continue; // half a character so far
        std::memcpy(buf.get() + end, text.constData(), size_t(text.size()));
        end += text.size();
        return true;
    }
}

bool TextFile::readLn(TextLine &line)
{
    if (!isOpen())
        throw EInOutError::fromCode(IoCode::FileNotOpen);
    line.head.resize(0);
    line.cut = false;
    if (pos == end && (atEnd || !fill()))
        return false;

    // Keep one byte more than the head, so that a CR before the LF can be dropped.
    qint64 length = 0;
    char last = 0;
    for (;;) {
        const char *start = buf.get() + pos;
        const qsizetype avail = end - pos;
        const void *lf = std::memchr(start, '\n', size_t(avail));
        const qsizetype take = lf ? static_cast<const char *>(lf) - start : avail;
        checkUtf8(start, lf ? take + 1 : take);
        if (take > 0) {
            const qsizetype room = TextLine::Keep + 1 - line.head.size();
            if (room > 0)
                line.head.append(start, qMin(room, take));
            length += take;
            last = start[take - 1];
        }
        if (lf) {
            pos += take + 1;
            break;
        }
        pos = end;
        if (!fill())
            break;
    }
    ++lines;
    if (last == '\r') {
        --length;
        if (line.head.size() > length)
            line.head.truncate(length);
    }
    if (length > TextLine::Keep) {
        line.cut = true;
        line.head.truncate(TextLine::Keep);
    }
    return true;
}

// Lines that lie whole in the buffer are compared where they are; only a line
// that runs past the buffer's end is read the general way.
void BlockShape::step(const char *s, qsizetype n, qint64 number)
{
    if (broken || state == Ended)
        return;
    const auto is = [&](const char *word, qsizetype size) {
        return n == size && std::memcmp(s, word, size_t(size)) == 0;
    };
    const bool hash = is("#", 1), exit = is("EXIT", 4), end = is("END.", 4);
    // A block's text or variant that is a "#" or an "EXIT" the run refuses.
    const bool keyword = hash || exit;
    switch (state) {
    case Head:
        if (hash)
            state = Qwst;
        else
            ++head;
        return;
    case Qwst:
        if (is("QWST:", 5))
            state = Text;
        else
            broken = number;
        return;
    case Text:
        if (end)
            state = Gothic;
        else if (keyword)
            broken = number;
        return;
    case Gothic:
        // Anything else, a typed answer's lines among them, is for the run's reader to judge.
        if (is("GOTHIC:", 7)) {
            state = Mark;
            marks = 0;
        } else
            broken = number;
        return;
    case Mark:
        if (end)
            state = NextHash;
        else if (keyword || marks > most)
            broken = number;
        else if (++marks > most)
            broken = number;
        else
            state = Variant;
        return;
    case Variant:
        if (end || keyword)
            broken = number;
        else
            state = Mark;
        return;
    case NextHash:
        if (hash)
            state = Qwst;
        else if (exit)
            state = Ended;
        else
            broken = number;
        return;
    case Ended: return;
    }
}

bool TextFile::skipPast(const char *stop, const char *mark, qint64 &marks,
                        std::vector<LinePlace> *places, BlockShape *shape)
{
    if (!isOpen())
        throw EInOutError::fromCode(IoCode::FileNotOpen);
    if (!shape) {
        const auto none = [](const char *, qsizetype, qint64) {};
        return scanPast(stop, mark, marks, places, none);
    }
    // A copy nobody else sees stays in registers across the loop's calls.
    BlockShape local = *shape;
    const auto follow = [&local](const char *s, qsizetype n, qint64 number) {
        local.line(s, n, number);
    };
    const bool found = scanPast(stop, mark, marks, places, follow);
    *shape = local;
    return found;
}

template <class Each>
bool TextFile::scanPast(const char *stop, const char *mark, qint64 &marks,
                        std::vector<LinePlace> *places, Each &each)
{
    const qsizetype stopSize = qsizetype(std::strlen(stop));
    const qsizetype markSize = qsizetype(std::strlen(mark));
    // As readLn leaves it: without a CR before the LF.
    const auto equals = [](const char *s, qsizetype n, const char *word, qsizetype size) {
        if (n == size + 1 && s[size] == '\r')
            --n;
        // Most lines differ in size or in the first byte: no call for those.
        return n == size && (size == 0 || s[0] == word[0]) &&
               std::memcmp(s, word, size_t(size)) == 0;
    };
    TextLine line;
    for (;;) {
        if (pos == end && (atEnd || !fill()))
            return false;
        // In locals, so that the loop keeps them in registers.
        const char *const from = buf.get() + pos;
        const char *const last = buf.get() + end;
        const char *p = from;
        qint64 seen = 0;
        qint64 counted = 0;
        bool found = false;
        while (const void *lf = std::memchr(p, '\n', size_t(last - p))) {
            const char *const start = p;
            const qsizetype n = static_cast<const char *>(lf) - start;
            p = start + n + 1;
            ++seen;
            each(start, n > 0 && start[n - 1] == '\r' ? n - 1 : n, lines + seen);
            if (equals(start, n, mark, markSize)) {
                ++counted;
                if (places)
                    places->push_back({base + (start - buf.get()), lines + seen - 1});
            } else if (equals(start, n, stop, stopSize)) {
                found = true;
                break;
            }
        }
        pos = p - buf.get();
        lines += seen;
        marks += counted;
        // The same bytes, in the same order, as readLn would have checked.
        checkUtf8(from, p - from);
        if (found)
            return true;
        if (pos < end) {
            const LinePlace at = place();
            if (!readLn(line))
                return false;
            // A line cut to its head is longer than any keyword.
            each(line.cut ? "\n" : line.head.constData(), line.cut ? 1 : line.head.size(), lines);
            if (!line.cut && line.head == mark) {
                ++marks;
                if (places)
                    places->push_back(at);
            } else if (!line.cut && line.head == stop)
                return true;
        }
    }
}

void TextFile::seek(const LinePlace &at)
{
    if (!isOpen())
        throw EInOutError::fromCode(IoCode::FileNotOpen);
    if (wide) {
        // Its offsets count the decoded text: decode again from the start up to there.
        reset();
        while (base + end < at.offset) {
            pos = end;
            if (!fill())
                break;
        }
        pos = qsizetype(qBound<qint64>(0, at.offset - base, end));
    } else {
        seekRaw(at.offset);
        base = at.offset;
        pos = end = 0;
        atEnd = false;
        // A block is a few hundred bytes: the first read after a seek need not fill the buffer.
        nextRead = 4096;
    }
    lines = at.linesBefore;
    utf8Need = 0;
    utf8Lo = 0x80;
    utf8Hi = 0xBF;
}

void TextFile::checkUtf8(const char *p, qsizetype n)
{
    if (!utf8Ok)
        return;
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const auto *const e = s + n;
    while (s < e) {
        if (utf8Need > 0) {
            const unsigned char c = *s++;
            if (c < utf8Lo || c > utf8Hi) {
                utf8Ok = false;
                return;
            }
            utf8Lo = 0x80;
            utf8Hi = 0xBF;
            --utf8Need;
            continue;
        }
        // Most of a question file is ASCII: sixteen bytes at a time while it is.
        while (e - s >= 16) {
            quint64 a, b;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + 8, 8);
            if ((a | b) & 0x8080808080808080u)
                break;
            s += 16;
        }
        while (s < e && *s < 0x80)
            ++s;
        // Cyrillic is two bytes a letter: take whole pairs while they come.
        while (e - s >= 2 && s[0] >= 0xC2 && s[0] <= 0xDF && (s[1] & 0xC0) == 0x80)
            s += 2;
        if (s == e)
            return;
        if (*s < 0x80)
            continue;
        const unsigned char c = *s++;
        if (c >= 0xC2 && c <= 0xDF) {
            utf8Need = 1; // its second byte is in the next piece, or is wrong
        } else if (c >= 0xE0 && c <= 0xEF) {
            utf8Need = 2;
            if (c == 0xE0)
                utf8Lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                utf8Hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            utf8Need = 3;
            if (c == 0xF0)
                utf8Lo = 0x90;
            else if (c == 0xF4)
                utf8Hi = 0x8F;
        } else {
            utf8Ok = false;
            return;
        }
    }
}
