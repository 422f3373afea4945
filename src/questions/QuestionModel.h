// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A question file in memory: its rule lines, its blocks with their kind, text, picture, code,
// variants and typed answers, each element with its line. Read once, by the run's own rules
// and in its own words for what is wrong; written back by one writer, in the file's own
// encoding and line ends, so that a file read and written unchanged keeps its bytes.
//
//   bytes -> read() -> Document -> the check, the report's words and key, the server's
//                                   served test, the exchange, the sheets
//         <- write() <-

#include "questions/Rules.h"
#include "questions/TextFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace QuestionModel {

// The most variants a question may have; the run and the check refuse a seventh at its line.
// A question of four or fewer is laid out, scored and recorded as one of four always was.
constexpr int MaxVariants = 6;

// One line of the file: where it stands (from 1), its text and its bytes as they were.
struct Line {
    qint64 number = 0;
    QString text;
    // Its bytes without the line end, kept only where its text would not give them again
    // (a Windows-1251 line in a UTF-8 file, say).
    QByteArray raw;
    bool cr = false; // it ended in CR LF
    // Of a question's text lines: what the panel makes of it.
    // Choice: «Выбор: один»; Worth: «Баллы: 8». Neither shows in the panel.
    enum class Role { Text, Fence, Code, Picture, Choice, Worth };
    Role role = Role::Text;
};

struct Variant {
    Line mark, text;
    // As the run keys it: the mark line is exactly «+».
    bool keyed() const;
};

enum class Kind { Ticked, Typed };

struct Block {
    qint64 line = 0; // its «#»
    Kind kind = Kind::Ticked;
    std::vector<Line> text;        // between «QWST:» and «END.», fences and picture included
    int picture = -1;              // which of text names the picture, -1: none
    QString pictureName;           // as written, trimmed
    std::vector<Variant> variants; // up to MaxVariants
    std::vector<Line> answers;     // «Ответ: …» lines of a typed answer
    bool single = false;           // «Выбор: один»: one variant may be chosen
    int worth = 4;                 // «Баллы: …», or the points of a question without one
    qint64 endLine = 0;            // the block's last «END.»
    quint8 keywordCr = 0;          // which of its keyword lines ended in CR LF, for the writer

    // The accepted forms of a typed answer, trimmed.
    QStringList accepted() const;
    // The text as a reader sees it: no fence lines, no picture line, no trailing blanks.
    QStringList shownText() const;
    bool hasCode() const;
    // The variants a run shows: all of them, never more than MaxVariants.
    int shownVariants() const { return int(qMin<size_t>(variants.size(), MaxVariants)); }
};

// The first fault the run would stop at, in its words; line 0 for none.
struct Error {
    qint64 line = 0;
    QString text;
    explicit operator bool() const { return line > 0 || !text.isEmpty(); }
};

struct Document {
    QString path;   // as given
    QString sha256; // of the bytes read
    qint64 bytes = 0;
    TextEncoding encoding = TextEncoding::Utf8;
    bool mixed = false;          // UTF-8 with lines in another encoding
    const char *wide = nullptr;  // "UTF-16 LE" and the like, read through a decoder
    bool byteOrderMark = false;  // UTF-8's, or the wide encoding's
    Rules::Head head;            // the rule lines' rules
    std::vector<Line> headLines; // the lines above the first «#»
    std::vector<Block> blocks;   // up to the fault, when there is one
    qint64 exitLine = 0;         // 0: none read
    QByteArray tail;             // what follows the «EXIT» line, never read by a run
    bool exitHasEnd = true;      // the «EXIT» line ends in a line feed
    bool exitCr = false;         // ... in CR LF
    qint64 lines = 0;            // lines in the file
    qint64 counted = 0; // "#" lines up to the first «EXIT», as the run's count finds them
    Error error;

    bool ok() const { return !error; }
    // The block a run numbers n (from 1), or null.
    const Block *block(qint64 n) const
    {
        return n >= 1 && n <= qint64(blocks.size()) ? &blocks[size_t(n - 1)] : nullptr;
    }
};

// A file larger than this is not read into the model (the run reads such a file as it goes).
constexpr qint64 MaxBytes = 256 * 1024 * 1024;

// Reads the file as the run does: its encoding found the same way, the same first fault at
// the same line in the same words. A picture is found and read as the run reads it (its
// name, its place, its size); whether it decodes is the window's to say. A file that cannot
// be read is an error at line 0 with the reading error's words.
Document read(const QString &path);
Document read(const QString &path, const std::shared_ptr<const FileSnapshot> &snapshot);
// The document's bytes: each line as read when its text is unchanged, else its text in the
// document's encoding; the line ends, the byte-order mark and the tail as they were.
QByteArray write(const Document &doc);

// A block's «Выбор: один» and «Баллы: …» lines among its text (not its code) as the run
// takes them: their roles, single and worth, for a block whose text was changed (the
// editor's). Their first of each kind with a value the run takes; what the run refuses
// stays text, for the check to name.
void readKinds(Block &b);

// A new question file's lines for blocks, in UTF-8 with LF: what the import writes.
Document fromBlocks(std::vector<Block> blocks);

} // namespace QuestionModel
