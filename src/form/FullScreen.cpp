// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/FullScreen.h"

#include "form/Unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>

FullScreen::FullScreen(TForm1 *form)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_form(form)
{
    setObjectName(QStringLiteral("FullScreen"));
    setWindowTitle(form->windowTitle());
    // The form's own background, wherever the form is not.
    setPalette(form->palette());
    setAutoFillBackground(true);
    form->setParent(this, Qt::Widget);
    form->installEventFilter(this);
    form->CountSwitches = true;
    // Another program's window taking the keyboard; the form's own question box does not.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            m_form->SwitchedAway();
    });
}

FullScreen::~FullScreen()
{
    m_form->removeEventFilter(this);
    m_form->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
}

QPoint FullScreen::placeOf(const QSize &background, const QSize &form)
{
    return QPoint((background.width() - form.width()) / 2,
                  (background.height() - form.height()) / 2);
}

void FullScreen::resizeEvent(QResizeEvent *event)
{
    // At the form's full width: the intro narrows it from the right, as on a plain screen.
    m_form->move(placeOf(size(), QSize(688, 446)));
    QWidget::resizeEvent(event);
}

// The window manager's close (Alt+F4) asks the form, which asks the pupil in a lab's run.
void FullScreen::closeEvent(QCloseEvent *event)
{
    if (!m_closing && m_form->isVisible() && !m_form->close()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// The form closed by Exit closes the background, and the program ends.
bool FullScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::Hide && !event->spontaneous() && !m_closing &&
        isVisible()) {
        m_closing = true;
        close();
    }
    return QWidget::eventFilter(watched, event);
}
