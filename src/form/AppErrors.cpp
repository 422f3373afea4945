// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/AppErrors.h"

#include "base/Console.h"
#include "base/Errors.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Turns exceptions into message boxes. showException passes the text to a replaceable presenter,
// modalBox by default, while showStartupError writes to stderr and opens its own box without the
// presenter. Both take their wording from boxText.
void modalBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

AppErrors::Presenter &presenter()
{
    // Being local to the function, the presenter is built on first use and is ready for whoever
    // calls first.
    static AppErrors::Presenter p = modalBox;
    return p;
}

} // namespace

namespace AppErrors {

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void resetPresenter()
{
    presenter() = modalBox;
}

QString boxText(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    // "File not found" becomes "File not found."; an empty message stays empty.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void showException(const std::exception &e)
{
    // guard calls this from a noexcept function, so an exception thrown by a presenter there would
    // end the program.
    presenter()(QApplication::applicationDisplayName(), boxText(e));
}

QString startupText(const std::exception &e)
{
    // An exception not derived from Exception has no className and is reported under the base
    // name.
    const auto *ours = dynamic_cast<const Exception *>(&e);
    return QStringLiteral("Exception %1 in module %2.\n%3")
        .arg(QString::fromLatin1(ours ? ours->className() : "Exception"),
             QCoreApplication::applicationName(), boxText(e));
}

void showStartupError(const std::exception &e)
{
    const QString text = startupText(e);
    // Written before the box, which blocks until it is closed.
    Console::print(stderr, QStringLiteral("Application Error: %1\n").arg(text));
    // Without a screen nobody could close the box, and start-up would never end.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text);
    box.exec();
}

} // namespace AppErrors
