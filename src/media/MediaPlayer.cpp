// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaPlayer.h"

#include "media/MediaStack.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

namespace {

// Long enough for a slow school machine to probe a clip, short enough that a
// broken decoder cannot hold start-up for ever.
constexpr int OpenTimeoutMs = 15000;

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("Unknown error code") : text;
}

} // namespace

TMediaPlayer::TMediaPlayer(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MediaPlayer1"));
}

// The player is built on the first call and kept for later ones, also after a clip is refused;
// only Close removes it.
void TMediaPlayer::Open(const QString &name, QVideoSink *display)
{
    fileName = name;
    const QFileInfo info(name);
    if (!info.exists())
        throw EMCIDeviceError(QStringLiteral("Cannot find the file %1").arg(name));
    QFile probe(name);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        throw EMCIDeviceError(QStringLiteral("Cannot open the file %1").arg(name));
    probe.close();

    if (!player) {
        // Checked before the player exists, so a failure here leaves it null and the next Open
        // checks again.
        const QStringList missing = MediaStack::MissingPlayerElements();
        if (!missing.isEmpty())
            throw EMCIDeviceError(
#ifdef Q_OS_WIN
                QStringLiteral("Media Foundation libraries needed to play the clip are missing: %1")
#else
                QStringLiteral("GStreamer elements needed to play the clip are missing: %1")
#endif
                    .arg(missing.join(QStringLiteral(", "))));
        player = new QMediaPlayer(this);
        audio = new QAudioOutput(this);
        player->setAudioOutput(audio);
        // This connection lasts as long as the player, so an error during playback, after Play has
        // returned, is recorded too.
        connect(player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { Record(orUnknown(text)); });
    }
    player->setVideoOutput(display);

    // The decoders answer asynchronously; start-up waits for the answer.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context object, this connection and the next end with it when Open returns
    // or throws.
    connect(player, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus s) {
        if (s != QMediaPlayer::LoadingMedia && s != QMediaPlayer::NoMedia)
            loop.quit();
    });
    connect(player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    error.clear();
    player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // The status may settle inside setSource, and a quit() before exec() would be lost, so the
    // loop runs only while there is something to wait for.
    if (player->mediaStatus() == QMediaPlayer::LoadingMedia ||
        player->mediaStatus() == QMediaPlayer::NoMedia) {
        timeout.start(OpenTimeoutMs);
        // Clicks and keys stay queued until the wait is over, so no handler for them runs in the
        // middle of Open.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    const QMediaPlayer::MediaStatus status = player->mediaStatus();
    // Still loading at this point means that the timeout ended the wait; it counts as a failure
    // like a refused clip.
    if (player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia ||
        status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::NoMedia) {
        // Taken before the source is cleared, which can reset the player's error.
        const QString text = orUnknown(player->errorString());
        player->setSource(QUrl());
        throw EMCIDeviceError(text);
    }
}

void TMediaPlayer::Play()
{
    if (!player) {
        Record(QStringLiteral("No clip is open"));
        return;
    }
    error.clear();
    if (player->mediaStatus() == QMediaPlayer::EndOfMedia)
        player->setPosition(0);
    player->play();
}

// Does nothing before the first Open or when called twice.
void TMediaPlayer::Close()
{
    if (!player)
        return;
    player->stop();
    player->setVideoOutput(nullptr);
    // The pipeline, its threads and the audio sink go with the player.
    delete player;
    // Null is what makes Open build a new player and Play record that no clip is open.
    player = nullptr;
    delete audio;
    audio = nullptr;
}

// Keeps only the latest text; Play, or Open once its file checks have passed, clears it.
void TMediaPlayer::Record(const QString &text)
{
    error = text;
}
