// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each pupil's answer sheet: every question with the pupil's ticks, the key and the points,
// on the report's page (one A4 page a pupil when printed) and as one PDF for the class.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace Report {
struct TestView;
struct RunRow;
} // namespace Report

namespace AnswerSheets {

// The page's style for the sheets: on paper each starts an A4 page of its own.
QString css();
// The test's sheets as a section of the page in UTF-8, texts escaped, handed to write a run
// at a time.
void html(const Report::TestView &test, const std::function<void(const QByteArray &)> &write);

// Whether PDF can be drawn: Qt paints text only in a Qt Gui application.
bool canPaint();
// Every run's sheet of every test, one pupil to a page, handed to write as it is made (write
// returns false when it failed); false with *why set on failure.
bool pdf(const std::vector<const Report::TestView *> &tests,
         const std::function<bool(const QByteArray &)> &write, QString *why = nullptr);

} // namespace AnswerSheets
