// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Errors.h"

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// Plays one clip, with sound where there is a device, into a display surface.
class TMediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit TMediaPlayer(QObject *parent = nullptr);

    // Opens the clip and waits until the decoders have accepted or refused it;
    // throws EMCIDeviceError when it cannot be played.
    void Open(const QString &fileName, QVideoSink *display);
    // Starts playback, from the start when at the end; a failure is only recorded.
    void Play();
    // Stops, lets go of the display surface and releases the player and its
    // pipeline; Open builds them again.
    void Close();

    QString FileName() const { return fileName; }
    // The last failure's text, empty when the last call went through.
    QString ErrorText() const { return error; }
    // Null until a clip is opened and again after Close.
    QMediaPlayer *Player() const { return player; }

private:
    void Record(const QString &text);

    QMediaPlayer *player = nullptr;
    QAudioOutput *audio = nullptr;
    QString fileName;
    QString error;
};
