// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaStack.h"

#include "media/MediaPlayer.h"

#ifdef Q_OS_WIN

#include <qt_windows.h>

// Qt plays through Media Foundation, part of Windows but for the "N" editions
// without the Media Feature Pack.
namespace MediaStack {

void Prepare() {}

QStringList MissingPlayerElements()
{
    QStringList missing;
    for (const wchar_t *dll : {L"mfplat.dll", L"mf.dll", L"mfreadwrite.dll"}) {
        if (HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            FreeLibrary(m);
        else
            missing << QString::fromWCharArray(dll);
    }
    return missing;
}

// The clip's decoders are done with: their pages leave the working set.
void ReleaseLibraryPages()
{
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_MAX, SIZE_MAX);
}

} // namespace MediaStack

#else

#include <QFile>
#include <QSet>

#include <gst/gst.h>
#include <malloc.h>
#include <sys/mman.h>

namespace {

// What Qt's player builds whatever the clip. Without the playback elements it
// dereferences a null element and the process dies; without the others it
// fails, or waits out the open timeout with an empty error.
constexpr const char *PlayerElements[] = {"playbin", "uridecodebin", "input-selector",
                                          "queue",   "videoconvert", "videoscale"};

// The files mapped into the process, by path.
QSet<QByteArray> mappedFiles()
{
    QSet<QByteArray> paths;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash > 0)
            paths.insert(line.mid(slash + 1));
    }
    return paths;
}

QSet<QByteArray> &beforeMedia()
{
    static QSet<QByteArray> paths;
    return paths;
}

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
    beforeMedia() = mappedFiles();
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString text = QString::fromUtf8(error ? error->message : "GStreamer cannot start");
        g_clear_error(&error);
        throw EMCIDeviceError(text);
    }
    // The audio sink is picked by rank among all installed: when no sound server
    // answers, JACK's is tried next, and libjack leaves its database in /dev/shm
    // until reboot; OpenAL's (from -bad) opens libjack for itself. The sound goes
    // through PulseAudio or ALSA, whatever else a desktop has installed.
    GList *factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
    for (GList *f = factories; f; f = f->next) {
        const gchar *name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f->data));
        if (g_strcmp0(name, "pulsesink") != 0 && g_strcmp0(name, "alsasink") != 0)
            leaveOut(name);
    }
    gst_plugin_feature_list_free(factories);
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

void ReleaseLibraryPages()
{
    // The streaming threads' heaps are free now, but kept by the allocator.
    ::malloc_trim(0);
#ifdef MADV_PAGEOUT
    if (beforeMedia().isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash + 1);
        // Loaded for the clip, or linked in for it alone.
        if (beforeMedia().contains(path) && !path.contains("/libgst") &&
            !path.contains("/libQt6Multimedia"))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        if (range.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        const quintptr from = range[0].toULongLong(&ok1, 16);
        const quintptr to = range[1].toULongLong(&ok2, 16);
        if (ok1 && ok2 && to > from)
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_PAGEOUT);
    }
#endif
}

} // namespace MediaStack

#endif
