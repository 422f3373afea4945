// SPDX-License-Identifier: GPL-3.0-or-later
// The question file's model on arbitrary bytes: it must read or refuse without a fault, a
// file it takes must write back to its own bytes (but for UTF-16 and UTF-32 that do not
// decode cleanly), and what it writes must read back to the same test.
#include "questions/QuestionModel.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool sameTest(const QuestionModel::Document &a, const QuestionModel::Document &b)
{
    if (a.blocks.size() != b.blocks.size() || a.head.lines != b.head.lines ||
        a.encoding != b.encoding)
        return false;
    for (size_t i = 0; i < a.blocks.size(); ++i) {
        const QuestionModel::Block &x = a.blocks[i], &y = b.blocks[i];
        if (x.kind != y.kind || x.shownText() != y.shownText() || x.accepted() != y.accepted() ||
            x.variants.size() != y.variants.size() || x.pictureName != y.pictureName)
            return false;
        for (size_t v = 0; v < x.variants.size(); ++v)
            if (x.variants[v].keyed() != y.variants[v].keyed() ||
                x.variants[v].text.text != y.variants[v].text.text)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("QWST.txt");
    const QuestionModel::Document doc = QuestionModel::read(name, FileSnapshot::of(name, bytes));
    if (!doc.ok())
        return 0;
    const QByteArray written = QuestionModel::write(doc);
    if (!doc.wide && written != bytes)
        std::abort();
    const QuestionModel::Document again =
        QuestionModel::read(name, FileSnapshot::of(name, written));
    if (!again.ok() || !sameTest(doc, again))
        std::abort();
    return 0;
}
