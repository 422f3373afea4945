#include "MediaStack.h"

#include "MediaPlayer.h"

#include <gst/gst.h>

namespace {

// What Qt's player builds whatever the clip. Without the playback elements it
// dereferences a null element and the process dies; without the others it
// fails, or waits out the open timeout with an empty error.
constexpr const char *PlayerElements[] = {"playbin", "uridecodebin", "input-selector",
                                          "queue",   "videoconvert", "videoscale"};

void leaveOut(const char *feature)
{
    if (GstPluginFeature *f = gst_registry_lookup_feature(gst_registry_get(), feature)) {
        gst_plugin_feature_set_rank(f, GST_RANK_NONE);
        gst_object_unref(f);
    }
}

} // namespace

namespace MediaStack {

void Prepare()
{
    static bool prepared = false;
    if (prepared)
        return;
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString text = QString::fromUtf8(error ? error->message : "GStreamer cannot start");
        g_clear_error(&error);
        throw EMCIDeviceError(text);
    }
    // The audio sink is picked by rank among all installed: when no sound server
    // answers, JACK's is tried next, and libjack leaves its database in /dev/shm
    // until reboot. The sound goes through PulseAudio or ALSA.
    leaveOut("jackaudiosink");
    // Qt watches for cameras from the first sink on; that thread would outlive the intro.
    leaveOut("v4l2deviceprovider");
    prepared = true;
}

QStringList MissingPlayerElements()
{
    Prepare();
    QStringList missing;
    for (const char *name : PlayerElements) {
        if (GstElementFactory *factory = gst_element_factory_find(name))
            gst_object_unref(factory);
        else
            missing << QString::fromLatin1(name);
    }
    return missing;
}

} // namespace MediaStack
