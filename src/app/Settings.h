// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lab's choices: the system-wide settings files, then the user's; the command line
// overrides both. A system-wide file may lock keys, which neither the user's file nor the
// command line then changes.

#include "questions/Rules.h"

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

struct Settings {
    // The keys a file may set, in the order the files and the record list them.
    enum Key : int { Questions, Results, Pick, ShuffleVariants, Review };
    // The teacher's rules for a test (questions/Rules.h), numbered on: a question file's own
    // lines give them too. The two times are one rule, locked together.
    static constexpr Key TimePerTest = Key(5), TimePerQuestion = Key(6), Scoring = Key(7),
                         Grades = Key(8), ScoreAtTimeout = Key(9);
    // The class server's (--serve): its port, the grace after a run's time, the attempts a
    // pupil has, and who may open its live page.
    static constexpr Key ServePort = Key(10), ServeGrace = Key(11), ServeAttempts = Key(12),
                         ServePage = Key(13);
    // The teacher's class server a pupil's run takes its test from, and its certificate's pin.
    static constexpr Key Server = Key(14), ServerPin = Key(15);
    // How a typed answer is compared with the accepted forms (run/TypedAnswer.h).
    static constexpr Key TypedAnswers = Key(16);
    // The whole window larger, as one: 1 (as it always was), 1.25, 1.5 or 2; or "auto", the
    // largest of them the screen takes.
    static constexpr Key Scale = Key(17);
    static constexpr std::array<double, 4> ScaleSteps{1, 1.25, 1.5, 2};
    static constexpr double AutoScale = 0;
    // "contrast": the window's red and yellow texts darkened to 4.5:1 (form/Contrast.h).
    static constexpr Key Colors = Key(18);
    // The school's archive in PostgreSQL, beside the results folder.
    static constexpr Key Archive = Key(19);
    // The class server's runs a PC may begin in a lesson, and the address it listens on.
    static constexpr Key ServePerPc = Key(20), ServeListen = Key(21);
    // The class server's list of pupils, and whether each also has a personal code.
    static constexpr Key ServeRoster = Key(22), ServeRosterCodes = Key(23);
    // The days the class server keeps a finished lesson's state (its records are in the
    // results folder already).
    static constexpr Key ServeKeepDays = Key(24);
    // The window on a full-screen background of its colour, above the others; each time the
    // pupil switches away during a run is counted in its record.
    static constexpr Key Fullscreen = Key(25);
    static constexpr int KeyCount = 26;
    static QString keyName(Key key);

    // One row per key, read by the settings files, the command line, --help, the merge and
    // the record alike: a new option is a new row and its use.
    struct Option {
        Key key;
        const char *name;      // in the settings file and the record
        const char *flag;      // on the command line; nullptr: none of its own (FILE)
        const char *valueName; // the option's value for --help; nullptr: a switch
        const char *offFlag;   // a switch's opposite; nullptr: none
        // In the "CommandLine" catalogue: --help's texts, the usage errors for a missing
        // value (%1 the option) and for a value it cannot take (%1 the value).
        const char *help, *offHelp, *needs, *refused;
        bool runOnly; // goes with a run, not with the teacher's report
        // The file's value, as words, into to; an error's text ("ожидалось ...") when it
        // cannot. typed: from the command line, which takes fewer forms.
        QString (*read)(Settings &to, const QString &value, const QString &base, bool typed);
        void (*take)(Settings &to, const Settings &from);
        bool (*same)(const Settings &a, const Settings &b);
        // For the record; undefined: not written.
        QJsonValue (*record)(const Settings &s);
    };
    static const std::vector<Option> &options();

    QString questions; // the question file a start opens
    QString results;   // the journal's folder; empty keeps the journal off
    qint64 pick = 0;   // questions drawn for a run; 0 keeps the file's own, in order
    bool shuffleVariants = false;
    QString review;   // "marks" or "answers": a review after the grade; empty: none
    Rules::Set rules; // the lab's; a question file's own lines win unless locked
    int servePort = 8443;
    qint64 serveGrace = 30; // seconds
    int serveAttempts = 0;  // 0: no limit
    int servePerPc = 2;     // 0: no limit
    QString serveListen;    // an IP address; empty: every address of this PC
    QString serveRoster;    // the class list's file; empty: any name is taken
    bool serveRosterCodes = false;
    int serveKeepDays = 400; // a school year and its summer; 0: none kept
    bool servePageLan = false;
    // The class server as written (an address it cannot take is said on the name screen), and
    // its pin as "SHA256:" and 64 lowercase hex digits; empty: no server.
    QString server, serverPin;
    bool typedForgiving = false; // "forgiving": ё as е, quotes and dashes as typed
    double scale = 1;            // AutoScale: fittingScale on the screen, before the window is made
    bool contrast = false;
    bool fullscreen = false;
    // postgresql://… as written (libpq reads it at the start); empty: no archive.
    QString archive;

    // Keys a file or the command line gave a value; keys a system-wide file locked, and
    // that file.
    std::array<bool, KeyCount> given{};
    std::array<bool, KeyCount> locked{};
    std::array<QString, KeyCount> lockedBy;
    // Locked by "lock = all" though no system file set it: its default holds against the
    // pupil's file and the command line, and a question file's own rule line still counts.
    std::array<bool, KeyCount> lockedUnset{};
    // Lines for stderr: a locked key a later file would have changed.
    QStringList warnings;
    // "FILE:LINE: ошибка: ..." for the first line the reader could not take; the program
    // then starts no run.
    QString error;

    // The files read, lowest priority first: the system-wide ones, then the user's own,
    // always last.
    static QStringList files();
    // Why an archive's URL with a password in it is refused: said instead of the URL.
    static QString archivePasswordRefused();
    // Later files override earlier ones; relative paths are taken from a file's own folder.
    // Only the system files' lock lines count.
    static Settings fromFiles(const QStringList &systemFiles, const QString &userFile = {});
    static Settings load();

    // key's value taken from another; whether another has the same.
    void take(const Settings &from, Key key);
    bool same(const Settings &other, Key key) const;

    // For the record, empty when none was set: the fair-test keys in force by their names,
    // and the names of the locked keys a record knows (not the server's).
    QJsonObject inForce() const;
    QStringList lockedNames() const;
    // The rules a lab's file locked.
    std::array<bool, Rules::RuleCount> lockedRules() const;

    // The largest of ScaleSteps at which window fits into available (a screen's free area, or
    // its whole area under a full-screen background); 1 when none larger does.
    static double fittingScale(const QSize &available, const QSize &window = QSize(688, 446));

    // Test seam: the lab's file read on Linux whatever XDG_CONFIG_DIRS says.
    static void setLabFile(const QString &path);
};
