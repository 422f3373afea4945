// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tests of every folder share: the fixture files and what the process holds. No
// window here.

#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <qt_windows.h>
// After windows.h, which it needs.
#include <psapi.h>
// 16-bit pointer words, which tests use as plain names.
#undef near
#undef far
#endif

inline QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Under AddressSanitizer freed memory waits in quarantine: resident memory says nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// A figure in kilobytes from /proc/self/status, such as "VmHWM:" or "VmRSS:";
// on Windows the working set's peak and size stand for them.
inline qint64 procStatus(const char *field)
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS c{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c))
        return -1;
    if (qstrcmp(field, "VmHWM:") == 0)
        return qint64(c.PeakWorkingSetSize / 1024);
    if (qstrcmp(field, "VmRSS:") == 0)
        return qint64(c.WorkingSetSize / 1024);
    return -1;
#endif
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Whether this is Wine rather than Windows: its Media Foundation cannot open the clip.
inline bool underWine()
{
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The files, pipes and the like the process holds open: descriptors, or Windows handles.
inline qsizetype openHandles()
{
#ifdef Q_OS_WIN
    // A process always holds some; Wine counts none (-1: cannot tell).
    DWORD n = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0 ? qsizetype(n) : -1;
#else
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size();
#endif
}
