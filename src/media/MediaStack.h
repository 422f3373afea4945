// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GStreamer, readied before Qt's media stack first touches it; on Windows, Media Foundation.

#include <QStringList>

namespace MediaStack {

// Starts GStreamer and keeps out what the intro never uses: JACK's audio sink
// and the camera monitor. Throws EMCIDeviceError when GStreamer cannot start.
void Prepare();

// The elements Qt's player builds by name that GStreamer does not have.
QStringList MissingPlayerElements();

// After the intro: hands back to the system the pages of the libraries that only
// the clip used. GStreamer never unloads a plugin, but nothing calls into them
// again; should anything touch a page, the kernel reads it back in.
void ReleaseLibraryPages();

} // namespace MediaStack
