// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The errors a handler can raise, with the codes and words teachers know from the old
// school machines. The error box names the class.

#include <QString>

#include <stdexcept>

// Base of the errors a handler can raise.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
    virtual const char *className() const { return "Exception"; }
};

// A failed open, read or close of a text file, with the run-time library's wording.
class EInOutError : public Exception {
public:
    EInOutError(int code, const QString &message);
    // With the library's words for an IoCode.
    static EInOutError fromCode(int code);
    static EInOutError fromErrno(int err);
#ifdef Q_OS_WIN
    static EInOutError fromWinError(unsigned long err);
#endif
    const char *className() const override
    {
        return "EInOutError";
    }
    int ErrorCode;
};

// The Pascal run-time library's input/output codes (Windows' own for the first ones).
namespace IoCode {
enum : int {
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    FileAccessDenied = 5,
    FileNotOpen = 103,
};
} // namespace IoCode

// The file under a run is no longer the one it started with.
class EFileChanged : public Exception {
public:
    explicit EFileChanged(const QString &name);
    const char *className() const override { return "EFileChanged"; }
};

// The media device failed: its message is the decoder's own text for the call.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
    const char *className() const override { return "EMCIDeviceError"; }
};
