// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up: a bare window with as many widgets of the same kinds
// and fonts as the program's, no intro, no engine, up to its first paint.

#include "FirstPaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>

#ifdef BARE_WITH_CLIP
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>
#endif

namespace {

QFont face(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Andika")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

template <class W> W *place(QWidget *parent, int x, int y, int w, int h, const QFont &font)
{
    auto *widget = new W(parent);
    widget->setGeometry(x, y, w, h);
    widget->setFont(font);
    return widget;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaint::Watch watch(argc, argv, &app);
    if (!watch.ok(argv[0]))
        return 2;
    QApplication::setApplicationName(QStringLiteral("bare"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    watch.mark("app");

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(688, 446);
    QFont small;
    small.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    small.setPixelSize(11);
    window.setFont(small);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(0, 223, 223));
    window.setPalette(p);
    window.setAutoFillBackground(true);

    // As many controls as the program's window: 37 labels (eight of them in the
    // frame), four buttons, four check boxes, a frame, a progress bar, a surface.
    auto *frame = place<QFrame>(&window, 24, 40, 633, 153, small);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setAutoFillBackground(true);
    for (int i = 0; i < 29; ++i)
        place<QLabel>(&window, 8 + (i % 4) * 160, 200 + (i / 4) * 24, 150, 22,
                      face(13 + i % 15, i % 2 == 0))
            ->setText(QStringLiteral("Надпись номер %1").arg(i + 1));
    for (int i = 0; i < 8; ++i)
        place<QLabel>(frame, 8, 16 + 16 * i, 400, 13, small)
            ->setText(QStringLiteral("Строка %1").arg(i + 1));
    for (int i = 0; i < 4; ++i)
        place<QPushButton>(&window, 64 + 150 * i, 408, 140, 33, face(21, true))
            ->setText(QStringLiteral("Кнопка %1").arg(i + 1));
    for (int i = 0; i < 4; ++i)
        place<QCheckBox>(&window, 104, 216 + 40 * i, 500, 33, face(19, true))
            ->setText(QStringLiteral("Вариант %1").arg(i + 1));
    place<QProgressBar>(&window, 216, 380, 273, 20, small)->setValue(50);
    place<QWidget>(&window, 0, 0, 10, 10, small)->hide();
    watch.mark("form");

#ifdef BARE_WITH_CLIP
    // The floor for a window that may only show once the decoders have taken its
    // clip: the same wait, with nothing of the program around it.
    QVideoSink sink;
    QAudioOutput audio;
    QMediaPlayer player;
    player.setAudioOutput(&audio);
    player.setVideoOutput(&sink);
    QEventLoop loop;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                     [&loop](QMediaPlayer::MediaStatus s) {
                         if (s != QMediaPlayer::LoadingMedia && s != QMediaPlayer::NoMedia)
                             loop.quit();
                     });
    player.setSource(QUrl::fromLocalFile(QStringLiteral(BARE_CLIP)));
    if (player.mediaStatus() == QMediaPlayer::LoadingMedia)
        loop.exec();
    if (player.mediaStatus() != QMediaPlayer::LoadedMedia)
        return 3;
    player.play();
    watch.mark("clip");
#endif

    watch.watch(&window);
    window.show();
    return app.exec();
}
