// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teacher's class list (--roster FILE): one pupil a line, «Фамилия Имя; Класс», as a
// school's register exports it: plain text or a spreadsheet's CSV with ';' or ',' (the name
// in one column or the surname and the first name in two), UTF-8 or Windows-1251, a header
// line allowed, several classes in one file. A pupil begins only under a name on it; their
// attempts are counted by their entry, whatever was typed.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Roster {

struct Entry {
    QString id; // from the name and the class as the list writes them
    QString name, klass;
    int line = 0;
};

struct List {
    std::vector<Entry> entries;
    // The entry a typed name and class are, compared as the report compares them (case, ё,
    // Latin look-alikes, blanks); nullptr when none.
    const Entry *find(const QString &name, const QString &klass) const;
    // The class's names as the list writes them, in its order; empty when no such class.
    QStringList namesOf(const QString &klass) const;
};

// The list, or nothing and why in Russian, each malformed line named by its number.
std::optional<List> parse(const QByteArray &bytes, QString *why);
std::optional<List> read(const QString &path, QString *why);

// The personal codes: four digits an entry, by its id.
using Codes = QHash<QString, QString>;
// Codes for the entries that have none yet in codes, from the system's generator.
Codes withCodes(const List &list, Codes codes);
// The slips to cut, one line a pupil (class, name, code), as a PDF; empty on success, else why.
QString writeSlips(const List &list, const Codes &codes, const QString &path);

} // namespace Roster
