// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/Archive.h"

#include "base/SafeText.h"
#include "questions/QuestionModel.h"
#include "results/Journal.h"
#include "run/ClassName.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

#include <memory>

namespace Archive {

namespace {

constexpr int ItemFormat = 1;
// How long a connection or a statement may take before the next try.
constexpr int ConnectMs = 10'000, StatementMs = 60'000;

// Each step takes the schema one version up; a step is never changed once released.
const char *const Steps[] = {
    // 1: runs, their answers, the tests.
    R"sql(
CREATE TABLE tests (
    sha256         text PRIMARY KEY,
    name           text NOT NULL,
    question_count integer NOT NULL,
    questions      jsonb,
    first_archived timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE runs (
    id             text PRIMARY KEY,
    revision       integer NOT NULL,
    record         jsonb NOT NULL,
    pupil_name     text NOT NULL,
    pupil_class    text NOT NULL,
    class_key      text NOT NULL,
    test_sha256    text REFERENCES tests (sha256),
    test_name      text NOT NULL,
    started        timestamptz NOT NULL,
    ended          timestamptz,
    points         integer NOT NULL,
    points_exact   text,
    maximum        integer NOT NULL,
    grade          smallint,
    ended_by       text NOT NULL,
    message        text,
    host           text NOT NULL,
    login          text NOT NULL,
    teacher_folder text NOT NULL,
    program        text NOT NULL,
    archived       timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX runs_class_started ON runs (class_key, started);
CREATE INDEX runs_pupil ON runs (pupil_name, class_key);
CREATE INDEX runs_test ON runs (test_sha256, started);
CREATE TABLE answers (
    run_id       text NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
    ordinal      integer NOT NULL,
    number       integer NOT NULL,
    ticked       text NOT NULL,
    keyed        text NOT NULL,
    points       integer NOT NULL,
    points_exact text,
    answered     boolean NOT NULL,
    typed        text,
    PRIMARY KEY (run_id, ordinal)
);
)sql",
    // 2: a writer that may only insert. A copy of a run is a plain INSERT; the schema owner's
    // triggers keep the newest copy (by revision) and the answers that go with it, and a
    // test's words once they come. Neither needs the writer to read a row.
    R"sql(
CREATE FUNCTION ormivar_answers(of_run text, of_record jsonb)
RETURNS TABLE (run_id text, ordinal integer, number integer, ticked text, keyed text,
               points integer, points_exact text, answered boolean, typed text)
LANGUAGE sql IMMUTABLE AS $f$
    SELECT of_run, x.ordinal::integer, coalesce(trunc(x.number)::integer, 0),
           coalesce(x.ticked, ''), coalesce(x.keyed, ''), coalesce(trunc(x.points)::integer, 0),
           x.points_exact, coalesce(x.answered, true), x.typed
    FROM ROWS FROM (jsonb_to_recordset(CASE WHEN jsonb_typeof(of_record->'answers') = 'array'
                                            THEN of_record->'answers' ELSE '[]'::jsonb END)
                    AS (number numeric, ticked text, keyed text, points numeric,
                        points_exact text, answered boolean, typed text))
         WITH ORDINALITY AS x(number, ticked, keyed, points, points_exact, answered, typed,
                              ordinal)
$f$;

CREATE FUNCTION ormivar_run_arrives() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $f$
DECLARE
    held integer;
BEGIN
    SELECT revision INTO held FROM runs WHERE id = NEW.id FOR UPDATE;
    IF NOT FOUND THEN
        RETURN NEW;
    END IF;
    IF held < NEW.revision THEN
        UPDATE runs SET revision = NEW.revision, record = NEW.record,
            pupil_name = NEW.pupil_name, pupil_class = NEW.pupil_class,
            class_key = NEW.class_key, test_sha256 = NEW.test_sha256,
            test_name = NEW.test_name, started = NEW.started, ended = NEW.ended,
            points = NEW.points, points_exact = NEW.points_exact, maximum = NEW.maximum,
            grade = NEW.grade, ended_by = NEW.ended_by, message = NEW.message,
            host = NEW.host, login = NEW.login, teacher_folder = NEW.teacher_folder,
            program = NEW.program, archived = now()
        WHERE id = NEW.id;
        DELETE FROM answers WHERE run_id = NEW.id;
        INSERT INTO answers SELECT * FROM ormivar_answers(NEW.id, NEW.record);
    END IF;
    RETURN NULL;
END
$f$;
CREATE TRIGGER runs_arrive BEFORE INSERT ON runs
    FOR EACH ROW EXECUTE FUNCTION ormivar_run_arrives();

CREATE FUNCTION ormivar_runs_added() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
    INSERT INTO answers SELECT x.* FROM added r, ormivar_answers(r.id, r.record) x;
    RETURN NULL;
END
$f$;
CREATE TRIGGER runs_added AFTER INSERT ON runs REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION ormivar_runs_added();

CREATE FUNCTION ormivar_test_arrives() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
    -- No row lock: every batch of a test's runs inserts its row, and the runs' key checks
    -- share it; a lock here would make the writers wait for each other.
    PERFORM 1 FROM tests WHERE sha256 = NEW.sha256;
    IF NOT FOUND THEN
        RETURN NEW;
    END IF;
    IF NEW.questions IS NOT NULL THEN
        UPDATE tests SET questions = NEW.questions
        WHERE sha256 = NEW.sha256 AND questions IS NULL;
    END IF;
    RETURN NULL;
END
$f$;
CREATE TRIGGER tests_arrive BEFORE INSERT ON tests
    FOR EACH ROW EXECUTE FUNCTION ormivar_test_arrives();

-- A run's answers go with it by a trigger rather than by a key each answer checks: a key
-- check locks the run's row once per answer, twenty times a run.
ALTER TABLE answers DROP CONSTRAINT answers_run_id_fkey;
CREATE FUNCTION ormivar_runs_gone() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
    DELETE FROM answers a USING gone g WHERE a.run_id = g.id;
    RETURN NULL;
END
$f$;
CREATE TRIGGER runs_gone AFTER DELETE ON runs REFERENCING OLD TABLE AS gone
    FOR EACH STATEMENT EXECUTE FUNCTION ormivar_runs_gone();

-- The records compressed by lz4 where the server has it: several times faster than pglz
-- for records of a few kilobytes.
DO $d$
BEGIN
    ALTER TABLE runs ALTER COLUMN record SET COMPRESSION lz4;
EXCEPTION WHEN feature_not_supported THEN
    NULL;
END
$d$;

-- Run as their owner, they look only in the archive's own schema.
DO $d$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY['ormivar_answers(text, jsonb)', 'ormivar_run_arrives()',
                             'ormivar_runs_added()', 'ormivar_test_arrives()',
                             'ormivar_runs_gone()'] LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', f, current_schema());
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END
$d$;
)sql",
    // 3: an import's speed. The run ids are ASCII file names: compared byte by byte, not by
    // the database's locale, at each of the key inserts (twenty a run for its answers). The
    // reading of a record's answers, plain SQL with no setting of its own, is folded by the
    // planner into the triggers' queries that call it (only they may), which run with the
    // archive's search_path, instead of being called once a run.
    R"sql(
ALTER TABLE runs ALTER COLUMN id TYPE text COLLATE "C";
ALTER TABLE answers ALTER COLUMN run_id TYPE text COLLATE "C";
ALTER FUNCTION ormivar_answers(text, jsonb) RESET search_path;
)sql",
};
static_assert(std::size(Steps) == SchemaVersion, "one step per version");

QString text(const char *s)
{
    return QString::fromUtf8(s).trimmed();
}

// Waits until the connection's socket is ready, the deadline passes or stop is set.
bool waitSocket(PGconn *conn, bool forWrite, const QDeadlineTimer &deadline,
                const std::atomic<bool> *stop)
{
    for (;;) {
        if ((stop && stop->load()) || deadline.hasExpired())
            return false;
        pollfd p{PQsocket(conn), short(forWrite ? POLLOUT : POLLIN), 0};
        const int slice = int(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())));
        const int n = ::poll(&p, 1, slice);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// A text parameter: libpq ends a value at its first NUL, and jsonb refuses one, so a NUL
// (a question file's line quoted in a message may hold one) is stored as U+FFFD.
QByteArray utf8(QString s)
{
    return s.replace(QChar(0), QChar(0xFFFD)).toUtf8();
}

// The same for a text inside the JSON the server is sent.
QString utf8String(QString s)
{
    return s.replace(QChar(0), QChar(0xFFFD));
}

QJsonValue withoutNul(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().replace(QChar(0), QChar(0xFFFD));
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(withoutNul(e));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), withoutNul(it.value()));
        return out;
    }
    return v;
}

// The record for its jsonb column: as written, unless it holds a NUL.
QByteArray forJsonb(const QByteArray &record)
{
    if (!record.contains("\\u0000"))
        return record;
    return QJsonDocument(withoutNul(QJsonDocument::fromJson(record).object()).toObject())
        .toJson(QJsonDocument::Compact);
}

} // namespace

struct Connection::Result {
    std::unique_ptr<PGresult, void (*)(PGresult *)> result{nullptr, PQclear};
    QString why;      // empty: it ran
    QString sqlState; // the server's code for a refusal, "" when the connection failed
    bool ok() const { return why.isEmpty(); }
};

QString describe(const QString &url, QString *why)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(url.toUtf8().constData(), &error);
    if (!options) {
        if (why)
            *why = error ? text(error) : QStringLiteral("не хватило памяти");
        PQfreemem(error);
        return QString();
    }
    QString user, host, port, db;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QString v = o->val ? QString::fromUtf8(o->val) : QString();
        const QByteArray k = o->keyword;
        if (k == "user")
            user = v;
        else if (k == "host" || (k == "hostaddr" && host.isEmpty()))
            host = v;
        else if (k == "port")
            port = v;
        else if (k == "dbname")
            db = v;
    }
    PQconninfoFree(options);
    QString out = user.isEmpty() ? QString() : user + QLatin1Char('@');
    out += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        out += QLatin1Char(':') + port;
    return out + QLatin1Char('/') + (db.isEmpty() ? user : db);
}

QByteArray Item::toJson() const
{
    const QJsonObject o{{QStringLiteral("format"), ItemFormat},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("folder"), folder},
                        {QStringLiteral("record"), QString::fromUtf8(record)},
                        {QStringLiteral("words"), words}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Item> Item::fromJson(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const QString &w) {
        if (why)
            *why = w;
        return std::nullopt;
    };
    if (bytes.size() > 2 * Journal::MaxRecordBytes + 16 * 1024 * 1024)
        return fail(QStringLiteral("слишком большой"));
    const QJsonDocument d = QJsonDocument::fromJson(bytes);
    const QJsonObject o = d.object();
    if (!d.isObject() || o.value(QStringLiteral("format")).toInt() != ItemFormat)
        return fail(QStringLiteral("не элемент очереди архива"));
    Item item;
    item.id = o.value(QStringLiteral("id")).toString();
    item.folder = o.value(QStringLiteral("folder")).toString();
    item.record = o.value(QStringLiteral("record")).toString().toUtf8();
    item.words = o.value(QStringLiteral("words")).toArray();
    if (!Journal::isRecordName(item.id))
        return fail(QStringLiteral("не имя записи"));
    QString recordWhy;
    if (!Journal::Record::fromJson(item.record, &recordWhy))
        return fail(QStringLiteral("запись не читается: %1").arg(recordWhy));
    return item;
}

QJsonArray wordsOf(const QString &questionFile, const QString &sha256)
{
    if (sha256.isEmpty() || !QFileInfo(questionFile).isFile())
        return {};
    const QuestionModel::Document doc = QuestionModel::read(questionFile);
    if (!doc.ok() || doc.sha256.compare(sha256, Qt::CaseInsensitive) != 0)
        return {};
    QJsonArray out;
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
        const QuestionModel::Block &b = doc.blocks[i];
        QJsonObject q{{QStringLiteral("number"), qint64(i + 1)},
                      {QStringLiteral("kind"), b.kind == QuestionModel::Kind::Typed
                                                   ? QStringLiteral("typed")
                                                   : QStringLiteral("ticked")},
                      {QStringLiteral("text"), QJsonArray::fromStringList(b.shownText())}};
        if (b.kind == QuestionModel::Kind::Ticked) {
            QJsonArray variants;
            for (int v = 0; v < b.shownVariants(); ++v)
                variants.append(b.variants[size_t(v)].text.text);
            q.insert(QStringLiteral("variants"), variants);
        }
        if (!b.pictureName.isEmpty())
            q.insert(QStringLiteral("picture"), b.pictureName);
        out.append(q);
    }
    return out;
}

Connection::Connection(QString url, const std::atomic<bool> *stop)
    : m_url(std::move(url)), m_stop(stop)
{}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

QString Connection::open()
{
    if (m_conn)
        return QString();
    const QByteArray url = m_url.toUtf8();
    // The URL's own settings win over these, which come first.
    const char *keys[] = {"fallback_application_name", "client_encoding", "dbname", nullptr};
    const char *values[] = {"ormivar", "UTF8", url.constData(), nullptr};
    PGconn *conn = PQconnectStartParams(keys, values, 1);
    if (!conn)
        return QStringLiteral("не хватило памяти");
    const QDeadlineTimer deadline(ConnectMs);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (!waitSocket(conn, state == PGRES_POLLING_WRITING, deadline, m_stop)) {
            PQfinish(conn);
            return QStringLiteral("сервер не ответил за %1 с").arg(ConnectMs / 1000);
        }
        state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString why = text(PQerrorMessage(conn));
        PQfinish(conn);
        return why.isEmpty() ? QStringLiteral("соединение не установлено") : why;
    }
    // The server's notices ("already exists, skipping") are no news to the teacher.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    m_conn = conn;
    if (m_unsynced)
        if (const Result r = exec("SET synchronous_commit = off"); !r.ok()) {
            close();
            return r.why;
        }
    return QString();
}

bool Connection::mayWaitForAll()
{
    const Result r = exec("SELECT has_function_privilege("
                          "'pg_logical_emit_message(boolean, text, text)', 'EXECUTE')");
    return r.ok() && QByteArray(PQgetvalue(r.result.get(), 0, 0)) == "t";
}

QString Connection::durable()
{
    // A commit that waits for the disk waits for all written before it; one of nothing waits
    // for nothing, so this one writes a record of its own.
    if (const Result r = exec("BEGIN"); !r.ok())
        return r.why;
    Result message = exec("SET LOCAL synchronous_commit = on");
    if (message.ok())
        message = exec("SELECT pg_logical_emit_message(true, 'ormivar', 'durable')");
    if (message.ok())
        return exec("COMMIT").why;
    if (m_conn)
        exec("ROLLBACK");
    return message.why;
}

Connection::Result Connection::exec(const char *sql,
                                    const std::vector<std::optional<QByteArray>> &params)
{
    Result r;
    if (const QString why = open(); !why.isEmpty()) {
        r.why = why;
        return r;
    }
    std::vector<const char *> values;
    for (const std::optional<QByteArray> &p : params)
        values.push_back(p ? p->constData() : nullptr);
    // Without parameters, a schema step of several statements; with them, one statement.
    const int sent = values.empty() ? PQsendQuery(m_conn, sql)
                                    : PQsendQueryParams(m_conn, sql, int(values.size()), nullptr,
                                                        values.data(), nullptr, nullptr, 0);
    if (!sent) {
        r.why = text(PQerrorMessage(m_conn));
        close();
        return r;
    }
    const QDeadlineTimer deadline(StatementMs);
    // Sent in full, then read until the result is whole.
    for (int sent = PQflush(m_conn); sent != 0; sent = PQflush(m_conn))
        if (sent < 0 || !waitSocket(m_conn, true, deadline, m_stop)) {
            r.why = QStringLiteral("запрос не отправлен");
            close();
            return r;
        }
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!waitSocket(m_conn, false, deadline, m_stop) || !PQconsumeInput(m_conn)) {
                r.why = QStringLiteral("сервер не ответил");
                close();
                return r;
            }
        }
        PGresult *next = PQgetResult(m_conn);
        if (!next)
            break;
        r.result.reset(next);
    }
    const ExecStatusType status = r.result ? PQresultStatus(r.result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        r.why = r.result ? text(PQresultErrorMessage(r.result.get())) : QString();
        if (r.why.isEmpty())
            r.why = text(PQerrorMessage(m_conn));
        if (r.why.isEmpty())
            r.why = QStringLiteral("запрос не выполнен");
        const char *state =
            r.result ? PQresultErrorField(r.result.get(), PG_DIAG_SQLSTATE) : nullptr;
        r.sqlState = state ? QString::fromLatin1(state) : QString();
        if (PQstatus(m_conn) != CONNECTION_OK)
            close();
    }
    return r;
}

int Connection::schemaVersion(QString *why)
{
    const Result exists = exec("SELECT to_regclass('ormivar_schema') IS NOT NULL");
    if (!exists.ok()) {
        *why = exists.why;
        return -1;
    }
    if (QByteArray(PQgetvalue(exists.result.get(), 0, 0)) != "t")
        return 0;
    const Result version = exec("SELECT coalesce(max(version), 0) FROM ormivar_schema");
    if (!version.ok()) {
        *why = version.why;
        return -1;
    }
    return QByteArray(PQgetvalue(version.result.get(), 0, 0)).toInt();
}

QString Connection::init(QString *done, int upTo)
{
    auto rollback = [this](const QString &why) {
        if (m_conn)
            exec("ROLLBACK");
        return why;
    };
    if (const Result r = exec("BEGIN"); !r.ok())
        return r.why;
    // Two teachers starting --init at once: the second waits and then finds it done.
    if (const Result r = exec("SELECT pg_advisory_xact_lock(7301969)"); !r.ok())
        return rollback(r.why);
    if (const Result r = exec("CREATE TABLE IF NOT EXISTS ormivar_schema ("
                              " version integer PRIMARY KEY,"
                              " upgraded timestamptz NOT NULL DEFAULT now())");
        !r.ok())
        return rollback(r.why);
    QString why;
    const int from = schemaVersion(&why);
    if (from < 0)
        return rollback(why);
    if (from > SchemaVersion)
        return rollback(QStringLiteral("схема архива версии %1 новее этой программы (%2)")
                            .arg(from)
                            .arg(SchemaVersion));
    const int to = qBound(1, upTo, SchemaVersion);
    for (int v = from + 1; v <= to; ++v) {
        if (const Result r = exec(Steps[v - 1]); !r.ok())
            return rollback(r.why);
        if (const Result r = exec("INSERT INTO ormivar_schema (version) VALUES ($1)", {number(v)});
            !r.ok())
            return rollback(r.why);
    }
    if (const Result r = exec("COMMIT"); !r.ok())
        return r.why;
    *done = from >= to ? QStringLiteral("схема архива уже версии %1").arg(from)
            : from == 0
                ? QStringLiteral("схема архива создана (версия %1)").arg(to)
                : QStringLiteral("схема архива обновлена с версии %1 до %2").arg(from).arg(to);
    return QString();
}

int revisionOf(const Journal::Record &r)
{
    return 2 * int(r.answers.size() + r.teacherActions.size()) + (r.ended.isValid() ? 1 : 0);
}

namespace {

// One run's row as jsonb_to_recordset reads it: the record as written (but for a NUL) and
// the columns beside it.
QByteArray runRow(const Item &item, const Journal::Record &r)
{
    auto textOr = [](const QString &s) {
        return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(utf8String(s));
    };
    // The record's own text of it: there only with a fraction (Journal::Record reads it so),
    // which saves reading every other record twice.
    const QJsonValue exact = r.fraction ? withoutNul(QJsonDocument::fromJson(item.record)
                                                         .object()
                                                         .value(QStringLiteral("points_exact")))
                                        : QJsonValue();
    const QJsonObject row{
        {QStringLiteral("id"), utf8String(item.id)},
        {QStringLiteral("revision"), revisionOf(r)},
        {QStringLiteral("pupil_name"), utf8String(r.name)},
        {QStringLiteral("pupil_class"), utf8String(r.klass)},
        {QStringLiteral("class_key"), utf8String(ClassName::key(r.klass))},
        {QStringLiteral("test_sha256"), textOr(r.sha256)},
        {QStringLiteral("test_name"), utf8String(QFileInfo(r.questionFile).fileName())},
        {QStringLiteral("started"), r.started.toString(Qt::ISODateWithMs)},
        {QStringLiteral("ended"), r.ended.isValid()
                                      ? QJsonValue(r.ended.toString(Qt::ISODateWithMs))
                                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("points"), r.points},
        {QStringLiteral("points_exact"), exact.isString() ? exact : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("maximum"), r.maximum},
        {QStringLiteral("grade"), r.grade > 0 ? QJsonValue(r.grade) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("ended_by"), Outcome::recordName(r.endedBy)},
        {QStringLiteral("message"), textOr(r.message)},
        {QStringLiteral("host"), utf8String(r.host)},
        {QStringLiteral("login"), utf8String(r.login)},
        {QStringLiteral("teacher_folder"), utf8String(item.folder)},
        {QStringLiteral("program"), utf8String(r.program)}};
    QByteArray out = QJsonDocument(row).toJson(QJsonDocument::Compact);
    // The record's own bytes, spliced in rather than parsed and written again.
    out.chop(1);
    return out + ",\"record\":" + forJsonb(item.record) + '}';
}

const char InsertRuns[] =
    "INSERT INTO runs (id, revision, record, pupil_name, pupil_class, class_key, test_sha256,"
    " test_name, started, ended, points, points_exact, maximum, grade, ended_by, message, host,"
    " login, teacher_folder, program)"
    " SELECT id, revision, record, pupil_name, pupil_class, class_key, test_sha256, test_name,"
    " started, ended, points, points_exact, maximum, grade, ended_by, message, host, login,"
    " teacher_folder, program FROM jsonb_to_recordset($1::jsonb) AS x(id text,"
    " revision integer, record jsonb, pupil_name text, pupil_class text, class_key text,"
    " test_sha256 text, test_name text, started timestamptz, ended timestamptz,"
    " points integer, points_exact text, maximum integer, grade smallint, ended_by text,"
    " message text, host text, login text, teacher_folder text, program text)";

const char InsertTests[] =
    "INSERT INTO tests (sha256, name, question_count, questions)"
    " SELECT sha256, name, question_count, questions FROM jsonb_to_recordset($1::jsonb)"
    " AS x(sha256 text, name text, question_count integer, questions jsonb)";

} // namespace

Stored Connection::store(const Item &item, QString *why)
{
    return store(std::vector<Item>{item}, why);
}

Row rowOf(const Item &item, const Journal::Record &r)
{
    Row row;
    row.id = item.id;
    row.run = runRow(item, r);
    row.sha256 = r.sha256;
    row.questionFile = r.questionFile;
    row.questionCount = r.questionCount;
    row.words = item.words;
    return row;
}

Stored Connection::store(const std::vector<Item> &items, QString *why)
{
    std::vector<Row> rows;
    for (const Item &item : items) {
        const std::optional<Journal::Record> parsed = Journal::Record::fromJson(item.record, why);
        if (!parsed) {
            *why = QStringLiteral("%1: %2").arg(item.id, *why);
            return Stored::Refused;
        }
        rows.push_back(rowOf(item, *parsed));
    }
    return store(rows, why);
}

Stored Connection::store(const std::vector<Row> &rows, QString *why, qint64 *added)
{
    QByteArray runs = "[", tests = "[";
    // A batch's tests once each, with their words when any copy has them.
    std::map<QString, const Row *> seen;
    for (const Row &row : rows) {
        if (runs.size() > 1)
            runs += ',';
        runs += row.run;
        if (row.sha256.isEmpty())
            continue;
        const Row *&test = seen[row.sha256];
        if (!test || (test->words.isEmpty() && !row.words.isEmpty()))
            test = &row;
    }
    for (const auto &[sha, row] : seen) {
        if (tests.size() > 1)
            tests += ',';
        const QJsonObject test{
            {QStringLiteral("sha256"), utf8String(sha)},
            {QStringLiteral("name"), utf8String(QFileInfo(row->questionFile).fileName())},
            {QStringLiteral("question_count"), row->questionCount},
            {QStringLiteral("questions"),
             row->words.isEmpty() ? QJsonValue(QJsonValue::Null) : withoutNul(row->words)}};
        tests += QJsonDocument(test).toJson(QJsonDocument::Compact);
    }
    runs += ']';
    tests += ']';

    QString version;
    const int schema = schemaVersion(&version);
    if (schema < 0) {
        *why = version;
        return Stored::Retry;
    }
    if (schema < SchemaVersion) {
        *why = QStringLiteral("в базе нет схемы архива версии %1: ormivar --archive URL --init")
                   .arg(SchemaVersion);
        return Stored::Retry;
    }
    // A refusal by the server for these values will come again: set aside. A key taken
    // (a test or a run stored by another writer between the trigger's look and the insert)
    // is tried again at once, when the trigger finds it there; any other failure (the
    // server gone, a lock, the disk full there) passes.
    QString state;
    auto failed = [this, why, &state](const Result &res) {
        *why = res.why;
        state = res.sqlState;
        if (m_conn)
            exec("ROLLBACK");
        const QString cls = res.sqlState.left(2);
        return res.sqlState != QLatin1String("23505") &&
                       (cls == QLatin1String("22") || cls == QLatin1String("23"))
                   ? Stored::Refused
                   : Stored::Retry;
    };
    auto once = [&] {
        state.clear();
        if (const Result res = exec("BEGIN"); !res.ok())
            return failed(res);
        if (!seen.empty())
            if (const Result res = exec(InsertTests, {tests}); !res.ok())
                return failed(res);
        const Result inserted = exec(InsertRuns, {runs});
        if (!inserted.ok())
            return failed(inserted);
        if (added)
            *added = QByteArray(PQcmdTuples(inserted.result.get())).toLongLong();
        if (const Result res = exec("COMMIT"); !res.ok())
            return failed(res);
        return Stored::Done;
    };
    Stored stored = once();
    for (int again = 0; again < 3 && state == QLatin1String("23505"); ++again)
        stored = once();
    return stored;
}

namespace {

// The runs a filter takes, as the first part of a query, and its four parameters.
const char ChosenRuns[] =
    "WITH chosen AS (SELECT * FROM runs WHERE ($1::timestamptz IS NULL OR started >= $1)"
    " AND ($2::timestamptz IS NULL OR started < $2) AND ($3::text IS NULL OR class_key = $3)"
    " AND ($4::text IS NULL OR test_name = $4 OR test_sha256 = lower($4))) ";

std::vector<std::optional<QByteArray>> filterParams(const Connection::Filter &filter)
{
    // A day's first moment here, with its offset, as the server compares it.
    auto day = [](const QDate &d) -> std::optional<QByteArray> {
        if (!d.isValid())
            return std::nullopt;
        const QDateTime local(d, QTime(0, 0));
        return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toUtf8();
    };
    auto text = [](const QString &s) {
        return s.isEmpty() ? std::nullopt : std::optional<QByteArray>(utf8(s));
    };
    return {day(filter.from), day(filter.to.isValid() ? filter.to.addDays(1) : QDate()),
            text(filter.klass.isEmpty() ? QString() : ClassName::key(filter.klass)),
            text(filter.test)};
}

// A percentage as the report writes one: a decimal comma.
QString percent(const char *value)
{
    return QString::fromLatin1(value).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString Connection::records(const Filter &filter,
                            std::vector<std::pair<QString, QByteArray>> &batch, size_t max)
{
    batch.clear();
    if (m_streamed)
        return QString();
    auto failed = [this](const QString &why) {
        m_streaming = false;
        m_streamed = true;
        close();
        return why;
    };
    if (!m_streaming) {
        QString version;
        const int schema = schemaVersion(&version);
        if (schema < 0)
            return failed(version);
        if (schema == 0)
            return failed(QStringLiteral("в базе нет схемы архива: ormivar --archive URL --init"));
        const QByteArray sql = QByteArray(ChosenRuns) + "SELECT id, record::text FROM chosen";
        const std::vector<std::optional<QByteArray>> params = filterParams(filter);
        std::vector<const char *> values;
        for (const std::optional<QByteArray> &p : params)
            values.push_back(p ? p->constData() : nullptr);
        if (!PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0) ||
            !PQsetSingleRowMode(m_conn))
            return failed(text(PQerrorMessage(m_conn)));
        m_streaming = true;
    }
    const QDeadlineTimer deadline(StatementMs);
    for (int sent = PQflush(m_conn); sent != 0; sent = PQflush(m_conn))
        if (sent < 0 || !waitSocket(m_conn, true, deadline, m_stop))
            return failed(QStringLiteral("запрос не отправлен"));
    while (batch.size() < max) {
        while (PQisBusy(m_conn))
            if (!waitSocket(m_conn, false, deadline, m_stop) || !PQconsumeInput(m_conn))
                return failed(QStringLiteral("сервер не ответил"));
        const std::unique_ptr<PGresult, void (*)(PGresult *)> row(PQgetResult(m_conn), PQclear);
        const ExecStatusType status = row ? PQresultStatus(row.get()) : PGRES_TUPLES_OK;
        if (status == PGRES_SINGLE_TUPLE) {
            const QString id = QString::fromUtf8(PQgetvalue(row.get(), 0, 0));
            // The id only names the run in the report's warnings, never a file.
            batch.emplace_back(
                id, QByteArray(PQgetvalue(row.get(), 0, 1), PQgetlength(row.get(), 0, 1)));
            continue;
        }
        if (status != PGRES_TUPLES_OK) {
            const QString why = text(PQresultErrorMessage(row.get()));
            return failed(why.isEmpty() ? QStringLiteral("запрос не выполнен") : why);
        }
        // The end: the last result, then none.
        if (row)
            continue;
        m_streaming = false;
        m_streamed = true;
        break;
    }
    return QString();
}

QString Connection::across(const Filter &filter, QString *text)
{
    const std::vector<std::optional<QByteArray>> params = filterParams(filter);
    auto query = [&](const char *sql) {
        return exec((QByteArray(ChosenRuns) + sql).constData(), params);
    };
    auto cell = [](const Result &r, int row, int column) {
        return SafeText::terminal(QString::fromUtf8(PQgetvalue(r.result.get(), row, column)));
    };
    QString out;
    // Graded runs only, as the report's means are.
    const Result classes = query(
        ", graded AS (SELECT class_key, pupil_class, 100.0 * points / maximum AS pct FROM chosen"
        " WHERE grade IS NOT NULL AND maximum > 0)"
        " SELECT min(pupil_class), count(*), round(avg(pct), 1),"
        " round(avg(pct) - (SELECT avg(pct) FROM graded), 1), (SELECT round(avg(pct), 1) FROM "
        "graded)"
        " FROM graded GROUP BY class_key ORDER BY class_key");
    if (!classes.ok())
        return classes.why;
    if (const int n = PQntuples(classes.result.get())) {
        out += QStringLiteral("\nКлассы и школа (средний процент оценённых прохождений; по "
                              "школе %1 %):\n")
                   .arg(percent(PQgetvalue(classes.result.get(), 0, 4)));
        for (int i = 0; i < n; ++i) {
            const QString diff = percent(PQgetvalue(classes.result.get(), i, 3));
            out +=
                QStringLiteral("  %1: прохождений %2, %3 % (%4%5)\n")
                    .arg(cell(classes, i, 0), cell(classes, i, 1),
                         percent(PQgetvalue(classes.result.get(), i, 2)),
                         diff.startsWith(QLatin1Char('-')) ? QString() : QStringLiteral("+"), diff);
        }
    }
    // The same pupil: the same name, and a class whose number grew with the school year
    // (which starts in September); the letter stays.
    const Result pupils =
        query(", p AS (SELECT pupil_name, class_key, pupil_class,"
              " substring(class_key from '^[0-9]+')::int AS number,"
              " substring(class_key from '^[0-9]+(.*)$') AS letter,"
              " extract(year from started - interval '8 months')::int AS year,"
              " 100.0 * points / maximum AS pct FROM chosen"
              " WHERE grade IS NOT NULL AND maximum > 0 AND class_key ~ '^[0-9]{1,2}([^0-9]|$)'),"
              " cohort AS (SELECT pupil_name, letter, number - year AS born FROM p"
              " GROUP BY 1, 2, 3 HAVING count(DISTINCT year) > 1)"
              " SELECT p.pupil_name, p.year, min(p.pupil_class), count(*), round(avg(p.pct), 1)"
              " FROM p JOIN cohort c ON c.pupil_name = p.pupil_name AND c.letter = p.letter"
              " AND c.born = p.number - p.year"
              " GROUP BY p.pupil_name, c.letter, c.born, p.year ORDER BY 1, c.letter, c.born, 2");
    if (!pupils.ok())
        return pupils.why;
    if (const int n = PQntuples(pupils.result.get())) {
        out += QStringLiteral("\nУченики по учебным годам (та же фамилия, класс на год старше):\n");
        QString last;
        for (int i = 0; i < n; ++i) {
            const QString name = cell(pupils, i, 0);
            const int year = QByteArray(PQgetvalue(pupils.result.get(), i, 1)).toInt();
            const QString part =
                QStringLiteral("%1/%2 %3 — %4 % (%5)")
                    .arg(year)
                    .arg((year + 1) % 100, 2, 10, QLatin1Char('0'))
                    .arg(cell(pupils, i, 2), percent(PQgetvalue(pupils.result.get(), i, 4)),
                         cell(pupils, i, 3));
            out += name == last ? QStringLiteral("; ") + part
                                : (last.isEmpty() ? QString() : QStringLiteral("\n")) +
                                      QStringLiteral("  %1: %2").arg(name, part);
            last = name;
        }
        out += QLatin1Char('\n');
    }
    // A question is its place in one version of the file: by the file's SHA-256.
    const Result questions = query(
        "SELECT min(c.test_name), c.test_sha256, a.number, extract(year from c.started)::int,"
        " count(*), round(avg(a.points) * 25, 1) FROM chosen c JOIN answers a ON a.run_id = c.id"
        " WHERE a.answered AND c.test_sha256 IS NOT NULL GROUP BY 2, 3, 4 ORDER BY 2, 3, 4");
    if (!questions.ok())
        return questions.why;
    if (const int n = PQntuples(questions.result.get())) {
        out += QStringLiteral("\nВопросы по годам (доля набранных баллов, в скобках — ответов):\n");
        QString lastTest, lastQuestion;
        for (int i = 0; i < n; ++i) {
            const QString test = cell(questions, i, 1), question = cell(questions, i, 2);
            if (test != lastTest)
                out += QStringLiteral("  %1 (%2…):\n").arg(cell(questions, i, 0), test.left(12));
            const QString part =
                QStringLiteral("%1 — %2 % (%3)")
                    .arg(cell(questions, i, 3), percent(PQgetvalue(questions.result.get(), i, 5)),
                         cell(questions, i, 4));
            out +=
                test == lastTest && question == lastQuestion
                    ? QStringLiteral("; ") + part
                    : (lastTest.isEmpty() || test != lastTest ? QString() : QStringLiteral("\n")) +
                          QStringLiteral("    вопрос %1: %2").arg(question, part);
            if (i + 1 == n || cell(questions, i + 1, 1) != test)
                out += QLatin1Char('\n');
            lastTest = test;
            lastQuestion = question;
        }
    }
    *text = out;
    return QString();
}

} // namespace Archive
