// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The answer key of a teacher's question file as bytes might hold it anywhere: each right
// variant's "+" line with the text under it, and each accepted typed answer's "Ответ:" line,
// in the file's own bytes, in UTF-8 and in UTF-16 (a QString's), with CRLF and with LF.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace KeyNeedles {

struct Needle {
    QString what; // for the failure's message
    QByteArray bytes;
};

// fileBytes as the teacher saved them; decode reads their encoding.
inline std::vector<Needle> of(const QByteArray &fileBytes,
                              const std::function<QString(const QByteArray &)> &decode)
{
    QList<QByteArray> lines = fileBytes.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    std::vector<QByteArray> keys; // in the file's own bytes, lines joined by LF
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] == "+" && i + 1 < lines.size())
            keys.push_back("+\n" + lines[i + 1]);
        else if (decode(lines[i]).startsWith(QStringLiteral("Ответ:")))
            keys.push_back(lines[i]);
    }
    std::vector<Needle> needles;
    for (const QByteArray &key : keys) {
        for (const QByteArray &own : {key, QByteArray(key).replace("\n", "\r\n")}) {
            const QString form = decode(own);
            const QString name = QString(form)
                                     .replace(QStringLiteral("\r"), QStringLiteral("\\r"))
                                     .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
            const QByteArray utf16(reinterpret_cast<const char *>(form.utf16()),
                                   form.size() * qsizetype(sizeof(char16_t)));
            needles.push_back({name + QStringLiteral(" (own)"), own});
            needles.push_back({name + QStringLiteral(" (UTF-8)"), form.toUtf8()});
            needles.push_back({name + QStringLiteral(" (UTF-16)"), utf16});
        }
    }
    return needles;
}

// The needles found in haystack, by their names.
inline QStringList found(const QByteArray &haystack, const std::vector<Needle> &needles)
{
    QStringList hits;
    for (const Needle &n : needles)
        if (haystack.contains(n.bytes) && !hits.contains(n.what))
            hits << n.what;
    return hits;
}

// Every file under dir, hidden ones too, one after another: what a search looks through.
inline QByteArray filesUnder(const QString &dir)
{
    QByteArray all;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll() + '\n';
    }
    return all;
}

} // namespace KeyNeedles
