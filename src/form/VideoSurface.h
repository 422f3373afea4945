// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

// The black surface the intro plays on. Until the clip's first frame arrives it
// shows a still of its own: black, with a light strip along the bottom edge.
class VideoSurface : public QWidget {
    Q_OBJECT

public:
    // The picture's size; the surface adds a two-pixel border on each side.
    static constexpr int PictureWidth = 640;
    static constexpr int PictureHeight = 507;

    explicit VideoSurface(QWidget *parent = nullptr);
    ~VideoSurface() override;

    // Made on first use: without an intro, nothing of the media stack starts.
    QVideoSink *Sink();
    // Once the clip is over: the sink and its renderer go; the surface keeps its last frame.
    void ReleaseSink();
    bool HasFrame() const { return !frame.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void OnFrame(const QVideoFrame &videoFrame);

    QVideoSink *sink = nullptr;
    QImage still;
    QImage frame;
};
