// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MenuStart.h"

#include "base/SafeText.h"
#include "form/Unit1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace MenuStart {

QString installedSample()
{
    const QDir exe(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(
        exe.filePath(QStringLiteral(ORMIVAR_DATA_FROM_BIN "/examples/QWST.txt")));
}

QString questionFile(const QString &folder, const QString &sample)
{
    const QString own = QDir(folder).filePath(QString::fromLatin1(TForm1::DefaultQuestionFile));
    if (QFileInfo(own).isFile())
        return own;
    if (!sample.isEmpty() && QFileInfo(sample).isFile())
        return sample;
    return QString();
}

QString missingHint(const QString &folder)
{
    const QString own = QDir(folder).filePath(QString::fromLatin1(TForm1::DefaultQuestionFile));
    return QStringLiteral("Положите тест в файл «%1» или откройте свой файл вопросов через "
                          "«Открыть с помощью → Ормивар».")
        .arg(SafeText::plain(QDir::toNativeSeparators(own)));
}

} // namespace MenuStart
