// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Errors.h"

#include <QFileInfo>

#include <cerrno>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// Builds the program's exceptions and gives input/output failures one set of codes and words,
// whichever system reported them. fromErrno and fromWinError fold groups of system codes into an
// IoCode, and ioError then pairs the code with its text from ioText. A system code outside the
// groups goes to ioError under its own number.
QString ioText(int code)
{
    switch (code) {
    case IoCode::FileNotFound: return QStringLiteral("File not found");
    case IoCode::PathNotFound: return QStringLiteral("Path not found");
    case IoCode::TooManyOpenFiles: return QStringLiteral("Too many open files");
    case IoCode::FileAccessDenied: return QStringLiteral("File access denied");
    case IoCode::FileNotOpen: return QStringLiteral("File not open");
    // A code without words of its own still shows its number: 28 gives "I/O error 28".
    default: return QStringLiteral("I/O error %1").arg(code);
    }
}

EInOutError ioError(int code)
{
    return EInOutError(code, ioText(code));
}

} // namespace

// toStdString encodes as UTF-8 and message() decodes what() as UTF-8, so Cyrillic survives the
// trip through std::runtime_error.
Exception::Exception(const QString &message) : std::runtime_error(message.toStdString()) {}

EInOutError::EInOutError(int code, const QString &message) : Exception(message), ErrorCode(code) {}

EInOutError EInOutError::fromCode(int code)
{
    return ioError(code);
}

EInOutError EInOutError::fromErrno(int err)
{
    switch (err) {
    case ENOENT: return ioError(IoCode::FileNotFound);
    // A file used as a folder, an overlong name and a loop of symbolic links all mean that the
    // path cannot be followed.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ioError(IoCode::PathNotFound);
    // EMFILE is the process's own limit and ENFILE the whole system's; both get the same words.
    case EMFILE:
    case ENFILE: return ioError(IoCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR: return ioError(IoCode::FileAccessDenied);
    default: return ioError(err);
    }
}

#ifdef Q_OS_WIN
// The Pascal codes are Windows' own; the neighbours of each mean the same to a teacher.
EInOutError EInOutError::fromWinError(unsigned long err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND: return ioError(IoCode::FileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE: return ioError(IoCode::PathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES: return ioError(IoCode::TooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
    // Another process holding the file open or locked is reported as denied access.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ioError(IoCode::FileAccessDenied);
    default: return ioError(int(err));
    }
}
#endif

// Only the last part of the path goes into the message: "tests/a.txt" is shown as "a.txt".
EFileChanged::EFileChanged(const QString &name)
    : Exception(QStringLiteral("файл вопросов %1 изменили во время проверки знаний")
                    .arg(QFileInfo(name).fileName()))
{}
