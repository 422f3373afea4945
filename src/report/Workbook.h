// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report as a spreadsheet workbook (.xlsx, written with libxlsxwriter): a sheet of runs,
// one per class and one of questions; numbers as numbers, dates as dates.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace Report {
struct TestView;
}

namespace Workbook {

// The workbook handed to write a piece at a time (write returns false when it failed); false
// with *why set when the workbook could not be made.
bool xlsx(const std::vector<const Report::TestView *> &tests,
          const std::function<bool(const QByteArray &)> &write, QString *why = nullptr);
// A sheet's name from text: at most 31 characters, none of []:*?/\, not yet in taken.
QString sheetName(const QString &text, const QStringList &taken);

} // namespace Workbook
