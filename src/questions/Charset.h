// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which encoding a question file was saved in, among those teachers' editors use:
// UTF-8, Windows-1251, KOI8-R and CP866, and whether it mixes UTF-8 with another.

#include "questions/TextFile.h"

#include <QString>

struct Charset {
    TextEncoding encoding = TextEncoding::Utf8;
    // UTF-8 with lines in another encoding; those lines show as Windows-1251.
    bool mixed = false;
};

// validUtf8: what a whole pass over the file found; a valid file is not read again.
// With a snapshot, its bytes are read in place of the file's.
Charset detectCharset(const QString &path, bool validUtf8,
                      const std::shared_ptr<const FileSnapshot> &snapshot = {});
// As the teacher's editor names it: "UTF-8", "Windows-1251", "KOI8-R", "CP866".
QString charsetName(TextEncoding encoding);
