// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <functional>

// The application's error handler: the one place where an exception raised by a
// handler stops. It shows the message in a box and the program goes on.
namespace AppErrors {

// Tests put a recorder here, so that no modal box can block a run.
using Presenter = std::function<void(const QString &title, const QString &text)>;
void setPresenter(Presenter presenter);
void resetPresenter();

// The box's text for an exception: its message with a final period.
QString boxText(const std::exception &e);
void showException(const std::exception &e);

// The box for an error that ended start-up, titled "Application Error"; it names
// the error's class. Also written to stderr, for a start without a screen.
QString startupText(const std::exception &e);
void showStartupError(const std::exception &e);

template <class F> void guard(F &&handler) noexcept
{
    try {
        handler();
    } catch (const std::exception &e) {
        showException(e);
    } catch (...) {
        showException(std::runtime_error("Unknown exception"));
    }
}

} // namespace AppErrors
