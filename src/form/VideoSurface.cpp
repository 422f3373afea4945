// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/VideoSurface.h"

#include "form/Fonts.h"
#include "media/FrameConvert.h"
#include "media/MediaStack.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

QImage makeStill()
{
    QImage img(VideoSurface::PictureWidth, VideoSurface::PictureHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    const QRect strip(0, img.height() - 40, img.width(), 40);
    p.fillRect(strip, QColor(224, 224, 224));
    p.setPen(QColor(32, 32, 32));
    p.setFont(Fonts::fromCode("C21b"));
    p.drawText(strip, Qt::AlignCenter, QStringLiteral("Trevisk"));
    return img;
}

} // namespace

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

QVideoSink *VideoSurface::Sink()
{
    if (!sink) {
        MediaStack::Prepare();
        sink = new QVideoSink(this);
        connect(sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::OnFrame);
    }
    return sink;
}

void VideoSurface::ReleaseSink()
{
    delete sink;
    sink = nullptr;
}

// The sink is a child and outlives this class's part of the object: no frame may
// reach OnFrame once only the QWidget is left.
VideoSurface::~VideoSurface()
{
    if (sink)
        disconnect(sink, nullptr, this, nullptr);
}

void VideoSurface::OnFrame(const QVideoFrame &videoFrame)
{
    // Once the surface is gone the clip plays on unseen: no need to convert frames.
    if (!isVisible() && HasFrame())
        return;
    QImage image = frameToImage(videoFrame);
    if (image.isNull())
        return;
    frame = std::move(image);
    update();
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect picture(2, 2, PictureWidth, PictureHeight);
    // Drawn when first needed: without an intro the surface never shows.
    if (!HasFrame() && still.isNull())
        still = makeStill();
    p.drawImage(picture, HasFrame() ? frame : still);
}
