/*
 * Turns an exception into a text and hands it to one replaceable presenter, by default a modal box
 * that blocks until closed. The setters swap that shared presenter, so they must run before the
 * error they are meant to catch.
 */
#include "AppErrors.h"

#include <QApplication>
#include <QMessageBox>

namespace {

void modalBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

AppErrors::Presenter &presenter()
{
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
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void showException(const std::exception &e)
{
    presenter()(QApplication::applicationDisplayName(), boxText(e));
}

} // namespace AppErrors
