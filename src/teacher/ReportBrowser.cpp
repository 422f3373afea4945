// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher/ReportBrowser.h"

#include "base/Translations.h"
#include "report/Report.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace Report {

int openInBrowser(const QString &startDir)
{
    // Qt's own dialog in Russian, as every screen of the program, whatever the locale (a
    // lab's PC may start the menu's entry in the C locale).
    Translations::installWindowWords();
    QFileDialog dialog(nullptr, QStringLiteral("Ормивар: папка с результатами"), startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 1;
    const QString dir = dialog.selectedFiles().constFirst();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    const QString page = QDir(cache).filePath(QStringLiteral("report.html"));
    QByteArray text, warnings;
    QBuffer out(&text), err(&warnings);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // The skipped files are listed on the page itself.
    const int status = run({dir, QString(), page}, out, err);
    if (status != 0) {
        QMessageBox::warning(nullptr, QStringLiteral("Ормивар: результаты"),
                             QString::fromUtf8(warnings));
        return status;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        QMessageBox::warning(nullptr, QStringLiteral("Ормивар: результаты"),
                             QStringLiteral("Браузер не открылся. Страница отчёта: %1")
                                 .arg(QDir::toNativeSeparators(page)));
        return 1;
    }
    return 0;
}

} // namespace Report
