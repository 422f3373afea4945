// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TForm1;

// A lab's full screen: the window, as large as its scale makes it, in the middle of a
// background of its own colour that covers the screen above the other windows. The pupil
// switching to another program is told to the form, which counts it during a run. Closing
// the background is the window manager's close of the form, with the form's own question.
class FullScreen : public QWidget {
    Q_OBJECT

public:
    // Takes form in while it lives, and gives it back as a window of its own when it goes.
    explicit FullScreen(TForm1 *form);
    ~FullScreen() override;

    // The form's place on a background of this size: the middle.
    static QPoint placeOf(const QSize &background, const QSize &form);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 *m_form;
    bool m_closing = false;
};
