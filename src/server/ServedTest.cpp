// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ServedTest.h"

#include "base/Errors.h"
#include "questions/QuestionDraw.h"
#include "questions/QuestionModel.h"
#include "questions/TextFile.h"

#include <QFileInfo>

namespace ServedTest {

namespace {

QString ruleLines(const Bank &bank, qint64 seconds)
{
    return QStringLiteral("Время на тест: %1 с\nВопрос при окончании времени: %2\n")
        .arg(seconds)
        .arg(bank.rules.scoreAtTimeout ? QStringLiteral("засчитывать")
                                       : QStringLiteral("не засчитывать"));
}

// A served picture keeps its kind: the extension in lower case, when it is a plain one.
QString extensionOf(const QString &name)
{
    // "Map.PNG" gives "png". A suffix with other characters, an empty one or one over five
    // characters gives "bin".
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (QChar c : suffix)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return QStringLiteral("bin");
    return suffix.isEmpty() || suffix.size() > 5 ? QStringLiteral("bin") : suffix;
}

} // namespace

Bank read(const QString &path, const Rules::Set &lab,
          const std::array<bool, Rules::RuleCount> &locked)
{
    Bank bank;
    bank.path = QFileInfo(path).absoluteFilePath();
    try {
        const std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(path);
        if (!snapshot->isWhole())
            throw EInOutError(
                0,
                QStringLiteral("файл больше %1 МиБ").arg(FileSnapshot::WholeUpTo / (1024 * 1024)));
        const QuestionModel::Document doc = QuestionModel::read(path, snapshot);
        if (!doc.ok())
            throw EInOutError(
                0, doc.error.line > 0
                       ? QStringLiteral("строка %1: %2").arg(doc.error.line).arg(doc.error.text)
                       : doc.error.text);
        bank.sha256 = doc.sha256;
        bank.rules = Rules::merged(lab, locked, doc.head);
        bank.rulesSet =
            bank.rules != Rules::Set() ||
            std::find(doc.head.given.begin(), doc.head.given.end(), true) != doc.head.given.end();
        for (const QuestionModel::Block &from : doc.blocks) {
            Block b;
            b.number = qint64(bank.blocks.size()) + 1;
            for (const QuestionModel::Line &l : from.text) {
                b.lines << l.text;
                b.roles.push_back(l.role);
            }
            b.pictureLine = from.picture;
            b.picture = from.pictureName;
            b.typed = from.kind == QuestionModel::Kind::Typed;
            b.accepted = from.accepted();
            b.single = from.single;
            b.worth = from.worth;
            for (const QuestionModel::Variant &v : from.variants)
                b.variants.push_back({v.text.text, v.keyed()});
            bank.blocks.push_back(std::move(b));
        }
        for (const Block &b : bank.blocks) {
            if (b.pictureLine < 0 || bank.pictures.count(b.picture))
                continue;
            PictureFile::Read picture = PictureFile::read(path, b.picture);
            if (!picture)
                throw EInOutError(0,
                                  QStringLiteral("рисунок «%1»: %2").arg(b.picture, picture.error));
            bank.pictures.emplace(b.picture, std::move(picture));
        }
    } catch (const EInOutError &e) {
        bank.error = QString::fromUtf8(e.what());
        bank.blocks.clear();
    }
    if (bank.error.isEmpty() && bank.blocks.empty())
        bank.error = QStringLiteral("в файле нет вопросов");
    return bank;
}

Draw draw(const Bank &bank, qint64 pick, bool shuffle, quint32 seed)
{
    Draw d;
    d.seed = seed;
    const qint64 count = qint64(bank.blocks.size());
    if (pick > 0) {
        d.numbers = QuestionDraw::draw(count, pick, seed);
    } else {
        for (qint64 n = 1; n <= count; ++n)
            d.numbers.push_back(n);
    }
    QuestionDraw::Shuffler shuffler(seed);
    for (qint64 n : d.numbers) {
        const Block &b = bank.blocks[size_t(n - 1)];
        d.orders.push_back(shuffle && !b.typed ? shuffler.next(int(b.variants.size()))
                                               : QuestionDraw::fileOrder());
    }
    return d;
}

qint64 budget(const Bank &bank, qint64 questions)
{
    return bank.rules.time.total(questions);
}

Served serve(const Bank &bank, const Draw &draw)
{
    Served s;
    s.seconds = budget(bank, qint64(draw.numbers.size()));
    QString &t = s.text;
    t = ruleLines(bank, s.seconds);
    for (size_t i = 0; i < draw.numbers.size(); ++i) {
        const Block &b = bank.blocks[size_t(draw.numbers[i] - 1)];
        t += QStringLiteral("#\nQWST:\n");
        for (int l = 0; l < b.lines.size(); ++l) {
            if (l != b.pictureLine) {
                t += b.lines[l] + u'\n';
                continue;
            }
            const PictureFile::Read &read = bank.pictures.at(b.picture);
            const QString name =
                QStringLiteral("p%1.%2").arg(s.pictures.size() + 1).arg(extensionOf(b.picture));
            s.pictures.push_back({name, qint64(read.bytes.size()), read.sha256});
            s.pictureSources.push_back(b.picture);
            t += QStringLiteral("Рисунок: %1\n").arg(name);
        }
        t += QStringLiteral("END.\n");
        if (b.typed) {
            t += QStringLiteral("Ответ: ?\nEND.\n");
            continue;
        }
        t += QStringLiteral("GOTHIC:\n");
        const int shown = qMin(int(b.variants.size()), QuestionModel::MaxVariants);
        for (int k = 0; k < shown; ++k)
            t += QStringLiteral("-\n") + b.variants[size_t(draw.orders[i][size_t(k)])].text + u'\n';
        t += QStringLiteral("END.\n");
    }
    t += QStringLiteral("EXIT\n");
    return s;
}

// Both ordinal and the block numbers count from 1. With numbers {7, 3}, ordinal 2 gives number 3,
// which is blocks[2]. The draw must come from this bank.
const Block &blockOf(const Bank &bank, const Draw &draw, qint64 ordinal)
{
    return bank.blocks[size_t(draw.numbers[size_t(ordinal - 1)] - 1)];
}

Keyed keyed(const Bank &bank, const Draw &draw, qint64 ordinal)
{
    const Block &b = blockOf(bank, draw, ordinal);
    Keyed k;
    k.variants = qMin(int(b.variants.size()), QuestionModel::MaxVariants);
    for (int box = 0; box < k.variants; ++box)
        k.keyed[size_t(box)] =
            b.variants[size_t(draw.orders[size_t(ordinal - 1)][size_t(box)])].keyed;
    return k;
}

qint64 maximum(const Bank &bank, const Draw &draw)
{
    qint64 sum = 0;
    for (const qint64 n : draw.numbers)
        sum += bank.blocks[size_t(n - 1)].worth;
    return sum;
}

} // namespace ServedTest
