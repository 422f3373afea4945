// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The journal as a listener of the run: each event becomes the record's next state,
// written by the journal's own thread.

#include "results/Journal.h"
#include "run/RunEvents.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class RunRecorder : public QObject {
    Q_OBJECT

public:
    RunRecorder(const QString &resultsDir, const QString &waitingDir, QObject *parent = nullptr);
    // Waits until the last record is on disk.
    ~RunRecorder() override;

    void pupil(const QString &name, const QString &klass);
    void begun(const RunEvents::Begun &event);
    void counted(const RunEvents::Counted &event);
    void answered(const RunEvents::Answered &event);
    void ended(const RunEvents::Ended &event);
    // The times the pupil switched away in the run so far; with countsSwitches the record
    // holds the count from the first question on, 0 until the first.
    void switchedAway(qint64 count);
    void setCountsSwitches(bool counts) { m_countsSwitches = counts; }
    // Waits until what was queued is on disk; kept() may still be on its way.
    void flush();

    // For every record: the settings in force and the locked ones; empty unless a settings
    // file or an option set them.
    void setSettings(const QJsonObject &inForce, const QStringList &locked);

Q_SIGNALS:
    // From the writing thread, once the run's last record is written or refused.
    void kept(RunEvents::Kept where);
    // From the writing thread, for each record written (the archive listens).
    void written(const QString &name, const QByteArray &bytes);

private:
    Journal::Run m_run;
    QJsonObject m_settings;
    QStringList m_locked;
    bool m_countsSwitches = false;
};
