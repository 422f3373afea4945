// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportBrowser.h"

#include "Report.h"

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
    const QString dir = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Ормивар: папка с результатами"), startDir);
    if (dir.isEmpty())
        return 1;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    const QString page = QDir(cache).filePath(QStringLiteral("report.html"));
    QByteArray text, warnings;
    QBuffer out(&text), err(&warnings);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = run({dir, QString(), page}, out, err);
    if (status != 0) {
        QMessageBox::warning(nullptr, QStringLiteral("Ормивар: результаты"),
                             QString::fromUtf8(warnings));
        return status;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    return 0;
}

} // namespace Report
