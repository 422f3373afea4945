// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/FrameConvert.h"

#include <QImage>
#include <QVideoFrame>

#include <algorithm>

namespace {

// Turns a video frame into an RGB image on the CPU. frameToImage maps the frame and chooses the
// plane layout by pixel format; convert420 then walks the pixels, and yuv computes each colour,
// clamped here because the sums can leave 0 to 255. Formats QImage can hold directly are copied
// instead, and a frame that fits neither path or cannot be mapped goes to Qt's own toImage.
inline uchar clamp255(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

// BT.601, studio range, in 8.8 fixed point: what SD video is coded in.
inline QRgb yuv(int y, int u, int v)
{
    // Adding 128 before the shift by 8 rounds to nearest. With u = v = 128, y = 235 gives (219 *
    // 298 + 128) >> 8 = 255, and y = 16 gives 0.
    const int c = (y - 16) * 298;
    const int d = u - 128;
    const int e = v - 128;
    return qRgb(clamp255((c + 409 * e + 128) >> 8), clamp255((c - 100 * d - 208 * e + 128) >> 8),
                clamp255((c + 516 * d + 128) >> 8));
}

// Planar 4:2:0 with separate U and V planes (uStep 1), or interleaved UV (uStep 2).
QImage convert420(const uchar *yPlane, int yStride, const uchar *uPlane, const uchar *vPlane,
                  int cStride, int cStep, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        const uchar *ys = yPlane + row * yStride;
        const uchar *us = uPlane + (row / 2) * cStride;
        const uchar *vs = vPlane + (row / 2) * cStride;
        auto *out = reinterpret_cast<QRgb *>(img.scanLine(row));
        for (int x = 0; x < w; ++x) {
            // Two columns share one chroma sample, as two rows do above: x = 5 reads index 2 with
            // step 1, index 4 with step 2.
            const int ci = (x / 2) * cStep;
            out[x] = yuv(ys[x], us[ci], vs[ci]);
        }
    }
    return img;
}

} // namespace

QImage frameToImage(const QVideoFrame &source)
{
    // map() is not const, so it is called on a copy, which shares the same buffer.
    QVideoFrame frame(source);
    const QVideoFrameFormat::PixelFormat pf = frame.pixelFormat();
    const bool planar =
        pf == QVideoFrameFormat::Format_YUV420P || pf == QVideoFrameFormat::Format_YV12 ||
        pf == QVideoFrameFormat::Format_NV12 || pf == QVideoFrameFormat::Format_NV21;
    const QImage::Format direct = QVideoFrameFormat::imageFormatFromPixelFormat(pf);
    if ((!planar && direct == QImage::Format_Invalid) || !frame.map(QVideoFrame::ReadOnly))
        return source.toImage();

    const int w = frame.width();
    const int h = frame.height();
    QImage img;
    switch (pf) {
    case QVideoFrameFormat::Format_YUV420P:
        img = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(2),
                         frame.bytesPerLine(1), 1, w, h);
        break;
    case QVideoFrameFormat::Format_YV12:
        img = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(2), frame.bits(1),
                         frame.bytesPerLine(1), 1, w, h);
        break;
    case QVideoFrameFormat::Format_NV12:
        img = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(1) + 1,
                         frame.bytesPerLine(1), 2, w, h);
        break;
    case QVideoFrameFormat::Format_NV21:
        img = convert420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1) + 1, frame.bits(1),
                         frame.bytesPerLine(1), 2, w, h);
        break;
    // The inner QImage only points into the mapped memory; copy() gives it pixels of its own
    // before unmap().
    default: img = QImage(frame.bits(0), w, h, frame.bytesPerLine(0), direct).copy(); break;
    }
    frame.unmap();
    return img;
}
