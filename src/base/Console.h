// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's words on its standard output and error. A Windows console gets
// them as UTF-16 through the console itself, so Cyrillic reads right whatever its
// code page; a file or a pipe gets bytes: UTF-8 on Windows, as the reports are
// everywhere, and elsewhere the locale's encoding for the texts that use it.

#include <QIODevice>
#include <QStringDecoder>

#include <cstdio>

class QString;

namespace Console {

// text, whole, on stream: help, usage errors, the start-up error. False when it
// could not be written.
bool print(std::FILE *stream, const QString &text);

// A device on stdout or stderr for reports, which are UTF-8: a UTF-8 sequence
// split between two writes reaches a console whole.
class Output : public QIODevice {
public:
    explicit Output(std::FILE *stream);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    std::FILE *stream;
#ifdef Q_OS_WIN
    void *console = nullptr; // the console's handle, when stream is one
    QStringDecoder utf8{QStringDecoder::Utf8};
#endif
};

} // namespace Console
