// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Console.h"

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>

#include <io.h>
#endif

namespace Console {

namespace {

// Writes text or raw bytes to a C stream and reports failure unless all of it went out. On
// Windows, consoleOf decides the route: text for a console goes through toConsole, and everything
// else goes through bytes. print looks the console up on each call, while Output looks it up once,
// in its constructor, and keeps it beside a decoder that carries state from one write to the next.
bool bytes(std::FILE *stream, const char *data, size_t size)
{
    return std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0;
}

#ifdef Q_OS_WIN
// The console behind stream, or null for a file, a pipe or nothing.
HANDLE consoleOf(std::FILE *stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is not a console, and that failure is the test; the
    // mode itself is not used.
    if (handle == -1 || !GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode))
        return nullptr;
    return reinterpret_cast<HANDLE>(handle);
}

bool toConsole(HANDLE console, const QString &text)
{
    const auto *at = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        // One call takes at most 8192 UTF-16 units, so 20000 units need at least three. A call may
        // write fewer than asked, so the loop advances by written; zero counts as failure, or the
        // loop would never end.
        if (!WriteConsoleW(console, at, DWORD(qMin<qsizetype>(left, 8192)), &written, nullptr) ||
            written == 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}
#endif

} // namespace

bool print(std::FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    if (HANDLE console = consoleOf(stream))
        return std::fflush(stream) == 0 && toConsole(console, text);
    const QByteArray encoded = text.toUtf8();
#else
    const QByteArray encoded = text.toLocal8Bit();
#endif
    return bytes(stream, encoded.constData(), size_t(encoded.size()));
}

Output::Output(std::FILE *s) : stream(s)
{
#ifdef Q_OS_WIN
    console = consoleOf(stream);
#endif
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 Output::writeData(const char *data, qint64 size)
{
#ifdef Q_OS_WIN
    if (console) {
        // An incomplete sequence at the end of data stays in the decoder until the next write, yet
        // size is returned in full because those bytes were taken.
        const QString text = utf8.decode(QByteArrayView(data, size));
        return std::fflush(stream) == 0 && toConsole(static_cast<HANDLE>(console), text) ? size
                                                                                         : -1;
    }
#endif
    return bytes(stream, data, size_t(size)) ? size : -1;
}

} // namespace Console
