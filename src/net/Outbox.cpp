// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Outbox.h"

#include "results/Journal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Outbox {

namespace {

// Stores each run as one JSON file whose name is derived from its token, so save, remove and
// setAside reach the same file from the Run alone. On the way back, waiting lists the paths, load
// reads one of them and Run::fromJson accepts it only when every check passes. The folder, passed
// in by the caller, is the only state the functions share. FormatVersion is written into each
// file, and one with another number is refused.
constexpr int FormatVersion = 1;

} // namespace

QString Run::fileName() const
{
    // The token itself stays out of the name: a folder's listing shows names to anyone.
    return QStringLiteral("run-%1.json").arg(Protocol::sha256Hex(token.toLatin1()).left(32));
}

QByteArray Run::toJson() const
{
    QJsonArray list;
    for (const Protocol::AnswerRequest &a : answers)
        list.append(a.toObject());
    QJsonObject o{
        {QStringLiteral("format"), FormatVersion}, {QStringLiteral("server"), server},
        {QStringLiteral("token"), token},          {QStringLiteral("run"), run},
        {QStringLiteral("answers"), list},         {QStringLiteral("acknowledged"), acknowledged}};
    // Without an end the key is left out altogether, since fromJson takes its mere presence to
    // mean the run is over.
    if (end)
        o.insert(QStringLiteral("end"), QJsonDocument::fromJson(end->toJson()).object());
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<Run> Run::fromJson(const QByteArray &bytes)
{
    if (bytes.size() > MaxFileBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    // A missing or non-numeric format reads as 0 and fails here too.
    if (o.value(QStringLiteral("format")).toInt() != FormatVersion)
        return std::nullopt;
    Run r;
    r.server = o.value(QStringLiteral("server")).toString();
    r.token = o.value(QStringLiteral("token")).toString();
    r.run = o.value(QStringLiteral("run")).toString();
    if (Protocol::parseServerUrl(r.server).isEmpty() || !Protocol::isToken(r.token) ||
        !Protocol::isRunId(r.run))
        return std::nullopt;
    const QJsonArray list = o.value(QStringLiteral("answers")).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An entry that is not an object becomes an empty one and fails on its missing ordinal.
        const std::optional<Protocol::AnswerRequest> a =
            Protocol::AnswerRequest::fromObject(list[i].toObject());
        // In order, one per question: anything else was not written by us.
        if (!a || a->ordinal != int(i) + 1)
            return std::nullopt;
        r.answers.push_back(*a);
    }
    const QJsonValue acknowledged = o.value(QStringLiteral("acknowledged"));
    // toInt() alone would read a missing count as 0, hence isDouble(); a fraction such as 1.5
    // turns into -1 and is refused. With 3 answers, 0 to 3 pass.
    if (!acknowledged.isDouble() || acknowledged.toInt(-1) < 0 ||
        acknowledged.toInt() > int(r.answers.size()))
        return std::nullopt;
    r.acknowledged = acknowledged.toInt();
    if (o.contains(QStringLiteral("end"))) {
        r.end = Protocol::EndRequest::fromJson(
            QJsonDocument(o.value(QStringLiteral("end")).toObject()).toJson());
        if (!r.end)
            return std::nullopt;
    }
    return r;
}

QString defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ormivar/outbox");
}

QString save(const QString &dir, const Run &run)
{
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            return QStringLiteral("не удалось создать папку %1").arg(dir);
        // The run's token is in it: the pupil's account only.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return Journal::replaceFile(dir, run.fileName(), run.toJson());
}

std::optional<Run> load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit is asked for, so an oversized file reaches fromJson as 4194305 bytes
    // and is refused, not cut to an acceptable size.
    return Run::fromJson(f.read(MaxFileBytes + 1));
}

void remove(const QString &dir, const Run &run)
{
    QFile::remove(QDir(dir).filePath(run.fileName()));
}

void setAside(const QString &dir, const Run &run)
{
    const QString from = QDir(dir).filePath(run.fileName());
    // QFile::rename does not overwrite, so an earlier refused copy has to go first. The added
    // suffix also takes the file out of the pattern waiting looks for.
    QFile::remove(from + QStringLiteral(".refused"));
    QFile::rename(from, from + QStringLiteral(".refused"));
}

QStringList waiting(const QString &dir)
{
    // The order is that of the hashed names, not of the runs' times. A missing folder gives an
    // empty list.
    QStringList files;
    for (const QString &name :
         QDir(dir).entryList({QStringLiteral("run-*.json")}, QDir::Files, QDir::Name))
        files << QDir(dir).filePath(name);
    return files;
}

} // namespace Outbox
