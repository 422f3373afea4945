// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a pupil may type as a name or a class.

#include <QString>

namespace Pupil {

// As typed, trimmed; empty when it cannot be taken (blank, longer than 100 characters, or
// holding control or format characters: a bidi override or a zero-width character makes a
// name read as another).
QString field(const QString &typed);

} // namespace Pupil
