// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QImage;
class QVideoFrame;

// Turns a decoded frame into an image on the CPU. Qt's own conversion goes
// through an OpenGL context, which on a machine without a GPU costs more than
// the decoding itself.
QImage frameToImage(const QVideoFrame &frame);
