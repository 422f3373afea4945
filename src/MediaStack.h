#pragma once

// GStreamer, readied before Qt's media stack first touches it.

#include <QStringList>

namespace MediaStack {

// Starts GStreamer and keeps out what the intro never uses: JACK's audio sink
// and the camera monitor. Throws EMCIDeviceError when GStreamer cannot start.
void Prepare();

// The elements Qt's player builds by name that GStreamer does not have.
QStringList MissingPlayerElements();

} // namespace MediaStack
