// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/Charset.h"

#include <uchardet.h>

#include <algorithm>
#include <memory>

namespace {

// Enough of a file for the detector to be sure, however long the file.
constexpr qsizetype Sample = 512 * 1024;

// Counts whole UTF-8 sequences and bytes that start none.
void countUtf8(const QByteArray &s, qint64 &good, qint64 &bad)
{
    // Unsigned bytes, because a plain char may be signed and the range tests from 0x80 up would
    // then fail.
    const auto *p = reinterpret_cast<const unsigned char *>(s.constData());
    const auto *const e = p + s.size();
    while (p < e) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // The number of continuation bytes the lead byte asks for; -1 for a byte that cannot lead,
        // such as a stray continuation byte, 0xC0 or 0xF5.
        const int need = *p >= 0xC2 && *p <= 0xDF   ? 1
                         : *p >= 0xE0 && *p <= 0xEF ? 2
                         : *p >= 0xF0 && *p <= 0xF4 ? 3
                                                    : -1;
        int k = 1;
        while (need > 0 && k <= need && p + k < e && (p[k] & 0xC0) == 0x80)
            ++k;
        // A sequence cut off by the end of the data counts as bad. D0 9F gives one good; CF F0,
        // two letters in Windows-1251, gives two bad.
        if (need > 0 && k == need + 1) {
            ++good;
            p += k;
        } else {
            ++bad;
            // One byte only, so that a whole sequence starting right after the bad byte is still
            // found.
            ++p;
        }
    }
}

} // namespace

QString charsetName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Windows1251: return QStringLiteral("Windows-1251");
    case TextEncoding::Koi8r: return QStringLiteral("KOI8-R");
    case TextEncoding::Cp866: return QStringLiteral("CP866");
    }
    return {};
}

Charset detectCharset(const QString &path, bool validUtf8,
                      const std::shared_ptr<const FileSnapshot> &snapshot)
{
    if (validUtf8)
        return {};
    TextFile file;
    if (snapshot)
        file.assign(snapshot);
    else
        file.assign(path);
    file.reset();
    std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    qint64 good = 0;
    qint64 bad = 0;
    qsizetype fed = 0;
    qint64 read = 0;
    TextLine line;
    // Two limits: 512 KiB given to the detector, and 4 MiB read in all, so that a long, mostly
    // ASCII file ends too. Both are checked before a line, so the last one may overshoot.
    while (fed < Sample && read < 8 * Sample && file.readLn(line)) {
        const QByteArray &h = line.head;
        read += h.size() + 1;
        // Pure ASCII reads the same in all four encodings, so such lines, empty ones included, do
        // not use up the sample.
        if (std::all_of(h.begin(), h.end(), [](char c) { return (c & 0x80) == 0; }))
            continue;
        countUtf8(h, good, bad);
        uchardet_handle_data(detector.get(), h.constData(), size_t(h.size()));
        uchardet_handle_data(detector.get(), "\n", 1);
        fed += h.size() + 1;
    }
    // Mostly whole UTF-8 sequences: a UTF-8 file with a word or line in another encoding.
    if (good > bad)
        return {TextEncoding::Utf8, true};
    // The detector must be told the data is over before its verdict is asked for.
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    if (name.contains("KOI8"))
        return {TextEncoding::Koi8r, false};
    if (name.contains("866"))
        return {TextEncoding::Cp866, false};
    // Any other verdict ends here, as does no verdict at all, for instance when only ASCII lines
    // were read.
    return {TextEncoding::Windows1251, false};
}
