// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/RunRecorder.h"

#include "questions/TextFile.h"

#include <QCryptographicHash>

RunRecorder::RunRecorder(const QString &resultsDir, const QString &waitingDir, QObject *parent)
    : QObject(parent), m_run(resultsDir, waitingDir)
{
    m_run.setWritten(
        [this](const QString &name, const QByteArray &bytes) { Q_EMIT written(name, bytes); });
    m_run.deliver(); // what an earlier start could not hand over
}

RunRecorder::~RunRecorder()
{
    // Every written() said while the recorder is whole.
    m_run.flush();
}

void RunRecorder::setSettings(const QJsonObject &inForce, const QStringList &locked)
{
    m_settings = inForce;
    m_locked = locked;
}

void RunRecorder::pupil(const QString &name, const QString &klass)
{
    m_run.record.name = name;
    m_run.record.klass = klass;
}

void RunRecorder::begun(const RunEvents::Begun &event)
{
    // begin() makes a fresh record, keeping the pupil, so the hash must be set after it.
    m_run.begin(event.questionFile);
    // Of the bytes the run reads, not of what the file holds a moment later.
    if (event.snapshot && event.snapshot->isWhole())
        m_run.record.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(event.snapshot->bytes(), QCryptographicHash::Sha256).toHex());
}

// The record exists from the first question on.
void RunRecorder::counted(const RunEvents::Counted &event)
{
    Journal::Record &r = m_run.record;
    r.questionCount = event.fileQuestions;
    r.maximum = event.maximum;
    if (event.seed)
        r.seed = event.seed;
    r.pick = event.pick;
    r.shuffled = event.shuffled;
    r.settings = m_settings;
    r.rules = event.rules;
    r.rulesSet = event.rulesSet;
    r.locked = m_locked;
    if (m_countsSwitches)
        r.switchedAway = 0;
    m_run.save();
}

void RunRecorder::switchedAway(qint64 count)
{
    if (!m_run.isOpen() || !m_countsSwitches)
        return;
    m_run.record.switchedAway = count;
    m_run.save();
}

void RunRecorder::answered(const RunEvents::Answered &event)
{
    if (!m_run.isOpen())
        return;
    const RunEvents::Question &q = event.question;
    m_run.record.answers.append(Journal::answerOf(
        q.number, event.ticked, q.keyed, q.order, event.exact, q.variants, event.answered,
        q.typed ? std::optional<QString>(event.typedText) : std::nullopt, q.pictureSha256, q.single,
        q.worth));
    m_run.record.points = event.exactScore.floor();
    m_run.record.fraction = event.exactScore.fraction();
    // The end writes the last one.
    if (!event.last)
        m_run.save();
}

void RunRecorder::ended(const RunEvents::Ended &event)
{
    if (!m_run.isOpen())
        return;
    m_run.record.points = event.exact.floor();
    m_run.record.fraction = event.exact.fraction();
    m_run.end(event.ending, event.message, [this](Journal::Saved saved) {
        Q_EMIT kept(saved == Journal::Saved::Delivered ? RunEvents::Kept::InFolder
                    : saved == Journal::Saved::Waiting ? RunEvents::Kept::OnThisComputer
                                                       : RunEvents::Kept::Nowhere);
    });
}

void RunRecorder::flush()
{
    m_run.flush();
}
