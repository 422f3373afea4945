// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The messages between the pupil's program and the teacher's class server, written once for
// both sides: the routes, the limits, the error codes, the pin and the server's address, and
// per message a plain struct that writes itself as JSON and reads itself back only when every
// field has its type and its bounds. Nothing here opens a socket.

#include "run/Scoring.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>
#include <vector>

namespace Protocol {

// Routes.
inline constexpr QLatin1String HelloRoute("/api/hello");
inline constexpr QLatin1String BeginRoute("/api/begin");
// The names of one class of the teacher's list (404 without one): the name screen's choice.
inline constexpr QLatin1String RosterRoute("/api/roster");
inline constexpr QLatin1String PictureRoute("/api/picture/"); // + the picture's served name
inline constexpr QLatin1String AnswerRoute("/api/answer");
inline constexpr QLatin1String BeatRoute("/api/beat");
inline constexpr QLatin1String EndRoute("/api/end");
inline constexpr QLatin1String SheetRoute("/sheet/"); // + the run, the teacher's page only
// + minutes, end, attempt or pc: the teacher's page's forms (POST, the cookie and the token)
inline constexpr QLatin1String TeacherRoute("/teacher/");

// Limits.
constexpr qsizetype MaxBody = 16 * 1024;           // a request's body
constexpr qsizetype MaxReply = 64 * 1024 * 1024;   // a reply's body (the served test)
constexpr qsizetype MaxPicture = 32 * 1024 * 1024; // one picture's bytes
constexpr int MaxHostField = 64;                   // host, login
constexpr int MaxTyped = 200;                      // a typed answer
constexpr int MaxCode = 32;                        // what may be sent as a lesson code
constexpr int CodeDigits = 6;                      // the lesson code the server gives
constexpr int MaxRunId = 64;                       // a run's id
constexpr int MaxOrdinal = 1000000;                // a question's ordinal
constexpr int MaxPictures = 10000;                 // pictures of one served test
constexpr int TokenHexLength = 32;                 // 128 bits
constexpr int DefaultPort = 8443;
constexpr int DefaultGraceSeconds = 30;
constexpr int BeatSeconds = 5;             // the client's heartbeat
constexpr int SilenceSeconds = 15;         // then «связь потеряна»
constexpr int MaxHellos = 1000;            // name screens the server keeps
constexpr int HelloSeconds = 10 * 60;      // each expires after
constexpr int MaxWrongCodesPerMinute = 20; // from one pupil's program, then 429
// From one address whatever programs it says it runs: a terminal server's class.
constexpr int MaxWrongCodesPerAddressPerMinute = 100;
// Runs one address may begin in BeginWindowSeconds, and in a whole lesson, then 429: the code
// on the board must not let one PC fill the teacher's folder with runs nobody sits. A terminal
// server's class comes from one address: room for 30 pupils starting twice.
constexpr int MaxBeginsPerAddress = 60;
constexpr int BeginWindowSeconds = 10 * 60;
constexpr int MaxRunsPerLesson = 3000;
// The digits of a pupil's personal code, and the wrong ones a pupil's entry takes from one
// address in PersonalWindowSeconds before 429: a guesser has a few tries a lesson of ten
// thousand.
constexpr int PersonalDigits = 4;
constexpr int MaxWrongPersonal = 5;
// From one address whoever they are for: a PC trying every classmate's code.
constexpr int MaxWrongPersonalPerAddress = 30;
constexpr int PersonalWindowSeconds = 10 * 60;

// Error codes, with their HTTP status (statusOf).
inline constexpr QLatin1String NotFound("not_found");     // 404
inline constexpr QLatin1String Method("method");          // 405
inline constexpr QLatin1String BadRequest("bad_request"); // 400
inline constexpr QLatin1String TooLarge("too_large");     // 413
inline constexpr QLatin1String TooMany("too_many");       // 429: wrong codes
inline constexpr QLatin1String TooManyBegins("begins");   // 429: runs begun from one address
inline constexpr QLatin1String LessonFull("lesson_full"); // 429: the lesson's cap on runs
inline constexpr QLatin1String WrongCode("code");         // 403
inline constexpr QLatin1String Attempts("attempts");      // 403
inline constexpr QLatin1String PerPc("per_pc");           // 403: this PC began its runs
inline constexpr QLatin1String Forbidden("forbidden");    // 403: the teacher's page from elsewhere
inline constexpr QLatin1String Token("token");            // 401
inline constexpr QLatin1String Order("order");            // 409
inline constexpr QLatin1String Answered("answered");      // 409
inline constexpr QLatin1String Missing("missing");        // 409, with "have"
inline constexpr QLatin1String Ended("ended");            // 410
inline constexpr QLatin1String Internal("internal");      // 500: the server could not write
inline constexpr QLatin1String NotOnRoster("roster");     // 403: not a name of the class's list
inline constexpr QLatin1String Personal("personal");      // 403: a wrong personal code
inline constexpr QLatin1String TooManyPersonal("personal_many"); // 429

int statusOf(const QString &code);
// The Russian text an error carries.
QString messageOf(const QString &code);

// The pin: "SHA256:" and the lowercase hex of SHA-256 over the certificate's DER.
QString pinOf(const QSslCertificate &certificate);
// A pin as typed (either case, with or without ":" between bytes, the "SHA256:" prefix in
// either case) in the form pinOf gives; empty when it is not one.
QString parsePin(const QString &typed);

// "https://HOST:PORT" with an optional trailing "/": no user, path, query or fragment. The
// URL without the slash, or an empty one and why (in Russian) when it cannot be taken.
QUrl parseServerUrl(const QString &typed, QString *why = nullptr);

// Tokens: 32 lowercase hex.
bool isToken(const QString &text);
QString newToken(); // 128 bits from the system's generator
// "Bearer <token>" for the Authorization header, and the token back (empty when the header
// holds no well-formed token).
QByteArray bearer(const QString &token);
QString tokenOf(const QByteArray &authorization);

// A run's id: 1..MaxRunId of [A-Za-z0-9_-].
bool isRunId(const QString &text);
// Lowercase hex of SHA-256 (a picture's check, a token as the server keeps it).
QString sha256Hex(const QByteArray &bytes);

// The ticks box by box: "+-+-"; a fifth and a sixth box only up to the last one ticked, so
// that a question of four or fewer variants is told as it always was.
using Ticks = Scoring::Boxes;
QString ticksText(const Ticks &ticks);
std::optional<Ticks> parseTicks(const QString &text);

// POST /api/hello: the name screen is up on that PC.
struct Hello {
    QString host, login;
    QByteArray toJson() const;
    static std::optional<Hello> fromJson(const QByteArray &body, QString *why = nullptr);
};

// POST /api/begin. program: the id the pupil's program keeps while it runs (TokenHexLength
// hex, or empty): pupils sharing one address (a terminal server) have their wrong codes
// counted apart.
struct BeginRequest {
    QString code, name, klass, host, login;
    QString program = QString();
    QString personal = QString(); // the pupil's personal code, with a list that has them
    QByteArray toJson() const;
    // name comes back trimmed; empty or unclean names and classes are refused.
    static std::optional<BeginRequest> fromJson(const QByteArray &body, QString *why = nullptr);
};

// POST /api/roster: the class's names, for the lesson's code (a wrong one counts as at a
// begin), and whether a personal code goes with the name.
struct RosterRequest {
    QString code, klass, program;
    QByteArray toJson() const;
    static std::optional<RosterRequest> fromJson(const QByteArray &body, QString *why = nullptr);
};
struct RosterReply {
    QStringList names; // empty: no such class on the list
    bool personal = false;
    QByteArray toJson() const;
    static std::optional<RosterReply> fromJson(const QByteArray &body, QString *why = nullptr);
};

struct Picture {
    QString name; // p1.png, p2.svg…
    qint64 bytes = 0;
    QString sha256;
    bool operator==(const Picture &o) const
    {
        return name == o.name && bytes == o.bytes && sha256 == o.sha256;
    }
};
// A served picture's name: "p" and a number from 1, a dot and a lowercase extension.
bool isPictureName(const QString &name);

struct BeginReply {
    QString token, run;
    int questions = 0;
    qint64 seconds = 0; // the run's budget
    QString test;       // the served question file
    std::vector<Picture> pictures;
    QByteArray toJson() const;
    static std::optional<BeginReply> fromJson(const QByteArray &body, QString *why = nullptr);
};

// POST /api/answer: the ticks (or the typed text) of question ordinal, from 1.
struct AnswerRequest {
    int ordinal = 0;
    Ticks ticked{};
    std::optional<QString> typed;
    bool onScreen = false; // on screen when the time ran out
    bool operator==(const AnswerRequest &o) const
    {
        return ordinal == o.ordinal && ticked == o.ticked && typed == o.typed &&
               onScreen == o.onScreen;
    }
    QByteArray toJson() const;
    QJsonObject toObject() const;
    static std::optional<AnswerRequest> fromJson(const QByteArray &body, QString *why = nullptr);
    static std::optional<AnswerRequest> fromObject(const QJsonObject &o, QString *why = nullptr);
};

struct AnswerReply {
    int ordinal = 0;
    bool late = false;
    QByteArray toJson() const;
    static std::optional<AnswerReply> fromJson(const QByteArray &body, QString *why = nullptr);
};

// POST /api/beat: question ordinal is on screen (0: none yet). away: on a lab's full screen,
// the times the pupil's program saw the pupil switch to another window; absent elsewhere.
constexpr int MaxAway = 100000;
struct Beat {
    int ordinal = 0;
    std::optional<int> away = std::nullopt;
    QByteArray toJson() const;
    static std::optional<Beat> fromJson(const QByteArray &body, QString *why = nullptr);
};

struct BeatReply {
    qint64 left = 0; // seconds
    QByteArray toJson() const;
    static std::optional<BeatReply> fromJson(const QByteArray &body, QString *why = nullptr);
};

// How the pupil's program saw the run end.
inline constexpr QLatin1String EndFinished("finished");
inline constexpr QLatin1String EndTime("time");
inline constexpr QLatin1String EndLeft("left");
// How the server ended a run still open when the teacher ended the lesson; never the pupil's.
inline constexpr QLatin1String EndLesson("lesson");
bool isEnding(const QString &text);

// POST /api/end: the run is over after answers answers.
struct EndRequest {
    QString ending;
    int answers = 0;
    QByteArray toJson() const;
    static std::optional<EndRequest> fromJson(const QByteArray &body, QString *why = nullptr);
};

// The server's result: points + sixtieths/60 out of maximum (Outcome::Points' floor and
// fraction), and the grade. On the wire the fraction is in twelfths, as before, and in
// sixtieths too only when twelfths cannot hold it (a fifth or a sixth of a question). A run the
// pupil left gets only its ending and withTeacher: its points would tell the key of the questions
// it answered.
struct EndReply {
    qint64 points = 0, maximum = 0;
    int grade = 2;
    int sixtieths = 0; // 0..59
    QString ending;
    bool withTeacher = false; // no figures: the result is the teacher's to tell
    bool operator==(const EndReply &o) const
    {
        return points == o.points && maximum == o.maximum && grade == o.grade &&
               sixtieths == o.sixtieths && ending == o.ending && withTeacher == o.withTeacher;
    }
    // The reply without its figures.
    EndReply withheld() const { return {0, 0, 2, 0, ending, true}; }
    QByteArray toJson() const;
    static std::optional<EndReply> fromJson(const QByteArray &body, QString *why = nullptr);
};

// Every refusal: {"error": code, "message": text} and, for "missing", "have".
struct Error {
    QString code, message;
    std::optional<int> have;
    static Error of(const QString &code) { return {code, messageOf(code), {}}; }
    QByteArray toJson() const;
    static std::optional<Error> fromJson(const QByteArray &body, QString *why = nullptr);
};

} // namespace Protocol
