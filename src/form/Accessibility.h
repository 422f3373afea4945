// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>

class QLabel;
class QString;
class QWidget;

// What a screen reader is told of the window: a frame, one text where the screen
// shows a sentence in pieces, and nothing of what the intro covers.
namespace Accessibility {

// Installs the window's own interfaces. Marks take effect on a control not yet
// asked about, so they come before its first name or text is set.
void install();

// The window is read as a frame, and its controls through the filters below.
void markWindow(QWidget *window);
// While it shows, this control covers all the others and is the only one read.
void markCovering(QWidget *control);
// A panel of line labels, read as one text and not line by line.
void markWholeText(QWidget *panel);
// The first label is read as the labels' texts said in one; the others are left out.
// A part still showing its design caption (its own name) is not said.
void sayTogether(QLabel *speaker, std::initializer_list<QLabel *> parts);
// A whole-text panel read as text rather than as its lines; empty: as its lines.
void setWholeText(QWidget *panel, const QString &text);
// Left out of what a reader reaches: another control says the same.
void leaveOut(QWidget *control);
// Read as a notification, by its name, when it shows.
void markAnnouncer(QWidget *control);

} // namespace Accessibility
