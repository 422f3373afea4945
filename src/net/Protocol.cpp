// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Protocol.h"

#include "run/Pupil.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace Protocol {

namespace {

// Builds and checks the texts the two programs exchange: JSON bodies, header tokens, certificate
// pins and addresses. A body passes through objectOf, which bounds and parses it, then through a
// Reader, which takes out the fields and remembers whether one failed; checks of meaning follow,
// and the struct is returned only while Reader::ok() holds. A failed parse gives an empty value or
// nullopt, and where the function takes why, a non-null one receives the reason in Russian;
// success leaves it untouched. Nothing is kept between calls but constant tables and patterns
// built at first use.
void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

bool isLowerHex(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    // Plain ranges instead of QChar::isDigit(), which also accepts the digits of other scripts.
    // Uppercase fails, so each value has a single spelling and can be compared as text.
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// The body as one JSON object, when it is one and not larger than limit.
std::optional<QJsonObject> objectOf(const QByteArray &body, qsizetype limit, QString *why)
{
    // Checked before parsing, so an oversized body costs no parse. A body of exactly limit bytes
    // passes.
    if (body.size() > limit) {
        tell(why, QStringLiteral("тело запроса длиннее %1 байт").arg(limit));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        tell(why, QStringLiteral("не JSON: %1").arg(error.errorString()));
        return std::nullopt;
    }
    if (!document.isObject()) {
        tell(why, QStringLiteral("ожидался объект JSON"));
        return std::nullopt;
    }
    return document.object();
}

// One field read with its type and bounds; the first field that fails says why.
class Reader {
public:
    // Keeps a reference to o, not a copy: the object must be a named one that outlives the Reader.
    // A failed read returns an empty, zero or false value and reading may go on, so callers must
    // ask ok() before they use the results.
    Reader(const QJsonObject &o, QString *why) : m_o(o), m_why(why) {}
    bool ok() const { return m_ok; }

    QString text(const char *key, int maxLength)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // The comma operator records the failure and then yields the empty string to return.
        if (!v.isString())
            return fail(key, QStringLiteral("ожидалась строка")), QString();
        const QString s = v.toString();
        // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // takes two of maxLength.
        if (s.size() > maxLength)
            return fail(key, QStringLiteral("длиннее %1 знаков").arg(maxLength)), QString();
        return s;
    }
    std::optional<QString> textOrNull(const char *key, int maxLength)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // A missing key and an explicit null both mean no value, and neither is a failure. An
        // empty string is a value and comes back as one.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return text(key, maxLength);
    }
    qint64 integer(const char *key, qint64 low, qint64 high)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        const double d = v.toDouble();
        // Beyond 2^53 a double no longer holds every integer: the bounds stay far below.
        if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d))
            return fail(key, QStringLiteral("ожидалось целое число")), 0;
        // Both bounds are inclusive. The comparison comes before the cast, because casting a
        // double outside the range of qint64 is undefined.
        if (d < double(low) || d > double(high))
            return fail(key, QStringLiteral("вне %1..%2").arg(low).arg(high)), 0;
        return qint64(d);
    }
    bool boolean(const char *key, std::optional<bool> absent = std::nullopt)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // The default stands in for a missing key only; an explicit null goes on to the type check
        // and fails. With no default given, the field is required.
        if (v.isUndefined() && absent)
            return *absent;
        if (!v.isBool())
            return fail(key, QStringLiteral("ожидалось true или false")), false;
        return v.toBool();
    }
    QJsonArray array(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isArray())
            return fail(key, QStringLiteral("ожидался массив")), QJsonArray();
        return v.toArray();
    }
    // A field's value that its type allows but its meaning does not.
    void refuse(const char *key, const QString &what) { fail(key, what); }

private:
    void fail(const char *key, const QString &what)
    {
        // Only the first failure writes the reason. Later ones may merely follow from it and would
        // hide the cause.
        if (m_ok)
            tell(m_why, QStringLiteral("поле «%1»: %2").arg(QLatin1String(key), what));
        m_ok = false;
    }
    const QJsonObject &m_o;
    QString *m_why;
    bool m_ok = true;
};

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A host or login as the pupil's program reports it: empty, or clean as a typed field.
bool cleanHostField(const QString &s)
{
    // A value that Pupil::field would alter in any way, even by trimming, is refused and not
    // repaired. The empty case is let through first because these fields may be blank.
    return s.isEmpty() || Pupil::field(s) == s;
}

} // namespace

int statusOf(const QString &code)
{
    static const QHash<QString, int> statuses{
        {NotFound, 404},   {Method, 405},      {BadRequest, 400}, {TooLarge, 413},
        {TooMany, 429},    {WrongCode, 403},   {Attempts, 403},   {PerPc, 403},
        {Forbidden, 403},  {Token, 401},       {Order, 409},      {Answered, 409},
        {Missing, 409},    {Ended, 410},       {Internal, 500},   {TooManyBegins, 429},
        {LessonFull, 429}, {NotOnRoster, 403}, {Personal, 403},   {TooManyPersonal, 429}};
    return statuses.value(code, 400);
}

QString messageOf(const QString &code)
{
    static const QHash<QString, QString> messages{
        {NotFound, QStringLiteral("Нет такого адреса.")},
        {Method, QStringLiteral("Этот адрес не принимает такой запрос.")},
        {BadRequest, QStringLiteral("Запрос записан неверно.")},
        {TooLarge, QStringLiteral("Запрос слишком большой.")},
        {TooMany, QStringLiteral("Код урока введён неверно слишком много раз подряд. "
                                 "Подождите минуту и введите код с доски.")},
        {TooManyBegins, QStringLiteral("С этого компьютера тест начинали слишком часто. "
                                       "Подождите несколько минут или позовите учителя.")},
        {LessonFull, QStringLiteral("На этом уроке начато столько попыток, сколько сервер "
                                    "принимает за урок. Позовите учителя.")},
        {WrongCode, QStringLiteral("Неверный код урока. Попробуйте ещё раз.")},
        {Attempts, QStringLiteral("Попытки пройти этот тест закончились.")},
        {PerPc, QStringLiteral("С этого компьютера тест уже начинали столько раз, сколько можно "
                               "за урок. Позовите учителя.")},
        {Forbidden, QStringLiteral("Эта страница открывается только на компьютере учителя.")},
        {Token, QStringLiteral("Нет такой попытки.")},
        {Order, QStringLiteral("Ответ не на тот вопрос, что показан.")},
        {Answered, QStringLiteral("На этот вопрос уже ответили иначе.")},
        {Missing, QStringLiteral("Сервер получил не все ответы.")},
        {Ended, QStringLiteral("Тест уже закончен.")},
        {Internal, QStringLiteral("Сервер не смог сохранить ответ.")},
        {NotOnRoster, QStringLiteral("Такого имени нет в списке класса. Выберите своё имя из "
                                     "списка; если его там нет, позовите учителя.")},
        {Personal, QStringLiteral("Неверный личный код. Введите код со своей карточки.")},
        {TooManyPersonal, QStringLiteral("Личный код введён неверно слишком много раз. "
                                         "Позовите учителя.")}};
    return messages.value(code, QStringLiteral("Запрос не принят."));
}

QString pinOf(const QSslCertificate &certificate)
{
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QString parsePin(const QString &typed)
{
    QString s = typed.trimmed();
    static const QString prefix = QStringLiteral("SHA256:");
    if (!s.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    // Lowercased before the hex check, which accepts lowercase only, and so that the result can be
    // compared directly with pinOf's.
    s = s.mid(prefix.size()).toLower();
    // Either every byte apart ("ab:cd:…") or none.
    if (s.contains(u':')) {
        // Each piece must hold exactly two characters. Joining without this test would let
        // misplaced colons through: "a:bcd" would become "abcd" just as "ab:cd" does.
        const QStringList bytes = s.split(u':');
        for (const QString &b : bytes)
            if (b.size() != 2)
                return {};
        s = bytes.join(QString());
    }
    // SHA-256 is 32 bytes, hence 64 digits once the colons are gone.
    if (!isLowerHex(s, 64))
        return {};
    return prefix + s;
}

QUrl parseServerUrl(const QString &typed, QString *why)
{
    const QString text = typed.trimmed();
    // StrictMode reports malformed input as invalid, where QUrl's default mode would try to mend
    // it.
    const QUrl url(text, QUrl::StrictMode);
    auto refuse = [why](const QString &what) {
        tell(why, what);
        return QUrl();
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("адрес пуст"));
    if (!url.isValid())
        return refuse(QStringLiteral("«%1» — не адрес").arg(text));
    if (url.scheme() != QLatin1String("https"))
        return refuse(QStringLiteral("адрес должен начинаться с https://"));
    if (!url.userInfo().isEmpty())
        return refuse(QStringLiteral("в адресе не должно быть имени пользователя"));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("в адресе нет компьютера"));
    // port() is -1 when none is written, so the usual 443 is not assumed. Port 0 is refused by the
    // same test.
    if (url.port() < 1)
        return refuse(QStringLiteral("в адресе нет порта (https://компьютер:порт)"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return refuse(QStringLiteral("в адресе не должно быть пути"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("в адресе не должно быть «?» и «#»"));
    QUrl clean;
    clean.setScheme(QStringLiteral("https"));
    clean.setHost(url.host());
    clean.setPort(url.port());
    return clean;
}

bool isToken(const QString &text)
{
    return isLowerHex(text, TokenHexLength);
}

QString newToken()
{
    // Four 32-bit words are 16 bytes, and toHex() writes them as 32 lowercase digits, the form
    // isToken expects. A change of size here has to go with TokenHexLength.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toLatin1();
}

QString tokenOf(const QByteArray &authorization)
{
    static const QByteArray prefix = "Bearer ";
    // The scheme is matched with its case and a single space. A second space would stay in the
    // remainder and fail isToken.
    if (!authorization.startsWith(prefix))
        return {};
    const QString token = QString::fromLatin1(authorization.mid(prefix.size()));
    return isToken(token) ? token : QString();
}

bool isRunId(const QString &text)
{
    // Compiled once at the first call. The upper bound comes from MaxRunId, which
    // BeginReply::fromJson also gives as the length limit when it reads the field.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,%1}$").arg(MaxRunId));
    return form.match(text).hasMatch();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString ticksText(const Ticks &ticks)
{
    int n = 4;
    for (int k = 4; k < int(ticks.size()); ++k)
        if (ticks[size_t(k)])
            n = k + 1;
    QString s;
    for (int k = 0; k < n; ++k)
        s += ticks[size_t(k)] ? u'+' : u'-';
    return s;
}

std::optional<Ticks> parseTicks(const QString &text)
{
    if (text.size() < 4 || text.size() > QuestionModel::MaxVariants)
        return std::nullopt;
    Ticks ticks{};
    for (int i = 0; i < int(text.size()); ++i) {
        if (text[i] == u'+')
            ticks[size_t(i)] = true;
        else if (text[i] != u'-')
            return std::nullopt;
    }
    return ticks;
}

QByteArray Hello::toJson() const
{
    return compact({{QStringLiteral("host"), host}, {QStringLiteral("login"), login}});
}

std::optional<Hello> Hello::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    // Braced initialisers run from left to right, so when both fields are bad the reason names
    // host.
    Hello h{r.text("host", MaxHostField), r.text("login", MaxHostField)};
    if (r.ok() && !cleanHostField(h.host))
        r.refuse("host", QStringLiteral("недопустимые знаки"));
    if (r.ok() && !cleanHostField(h.login))
        r.refuse("login", QStringLiteral("недопустимые знаки"));
    if (!r.ok())
        return std::nullopt;
    return h;
}

QByteArray BeginRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("code"), code},   {QStringLiteral("name"), name},
                  {QStringLiteral("klass"), klass}, {QStringLiteral("host"), host},
                  {QStringLiteral("login"), login}, {QStringLiteral("program"), program}};
    // Only a class list with codes asks for one.
    if (!personal.isEmpty())
        o.insert(QStringLiteral("personal"), personal);
    return compact(o);
}

std::optional<BeginRequest> BeginRequest::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    // Pupil::field takes up to 100 characters; a few blanks around them are trimmed.
    BeginRequest b{r.text("code", MaxCode), r.text("name", 200), r.text("klass", 200),
                   r.text("host", MaxHostField), r.text("login", MaxHostField)};
    if (!r.ok())
        return std::nullopt;
    const QString name = Pupil::field(b.name);
    if (name.isEmpty())
        r.refuse("name", QStringLiteral("пустое или недопустимые знаки"));
    const QString klass = Pupil::field(b.klass);
    if (klass.isEmpty() && !b.klass.trimmed().isEmpty())
        r.refuse("klass", QStringLiteral("недопустимые знаки"));
    if (!cleanHostField(b.host))
        r.refuse("host", QStringLiteral("недопустимые знаки"));
    if (!cleanHostField(b.login))
        r.refuse("login", QStringLiteral("недопустимые знаки"));
    // Older programs send none.
    if (r.ok() && o->contains(QStringLiteral("program"))) {
        b.program = r.text("program", TokenHexLength);
        if (r.ok() && !b.program.isEmpty() && !isToken(b.program))
            r.refuse("program", QStringLiteral("ожидались 32 шестнадцатеричные цифры"));
    }
    if (r.ok() && o->contains(QStringLiteral("personal")))
        b.personal = r.text("personal", MaxCode);
    if (!r.ok())
        return std::nullopt;
    b.name = name;
    b.klass = klass;
    return b;
}

QByteArray RosterRequest::toJson() const
{
    return compact({{QStringLiteral("code"), code},
                    {QStringLiteral("klass"), klass},
                    {QStringLiteral("program"), program}});
}

std::optional<RosterRequest> RosterRequest::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    RosterRequest q{r.text("code", MaxCode), r.text("klass", 200),
                    r.text("program", TokenHexLength)};
    if (r.ok() && !q.program.isEmpty() && !isToken(q.program))
        r.refuse("program", QStringLiteral("ожидались 32 шестнадцатеричные цифры"));
    const QString klass = Pupil::field(q.klass);
    if (r.ok() && klass.isEmpty())
        r.refuse("klass", QStringLiteral("пустое или недопустимые знаки"));
    if (!r.ok())
        return std::nullopt;
    q.klass = klass;
    return q;
}

QByteArray RosterReply::toJson() const
{
    return compact({{QStringLiteral("names"), QJsonArray::fromStringList(names)},
                    {QStringLiteral("personal"), personal}});
}

std::optional<RosterReply> RosterReply::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody * 16, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    RosterReply reply;
    const QJsonArray names = r.array("names");
    reply.personal = r.boolean("personal");
    if (r.ok() && names.size() > 1000)
        r.refuse("names", QStringLiteral("больше 1000"));
    for (qsizetype i = 0; r.ok() && i < names.size(); ++i) {
        // Shown in a list on the pupil's screen: only what a typed name may be.
        const QString name = names[i].toString();
        if (!names[i].isString() || Pupil::field(name) != name)
            r.refuse("names", QStringLiteral("недопустимое имя"));
        reply.names << name;
    }
    if (!r.ok())
        return std::nullopt;
    return reply;
}

bool isPictureName(const QString &name)
{
    // The number has no leading zero and at most six digits: "p1.png" and "p12.svg" match,
    // "p0.png" and "p01.png" do not.
    static const QRegularExpression form(QStringLiteral("^p[1-9][0-9]{0,5}\\.[a-z0-9]{1,5}$"));
    return form.match(name).hasMatch();
}

QByteArray BeginReply::toJson() const
{
    QJsonArray list;
    for (const Picture &p : pictures)
        list.append(QJsonObject{{QStringLiteral("name"), p.name},
                                {QStringLiteral("bytes"), p.bytes},
                                {QStringLiteral("sha256"), p.sha256}});
    return compact({{QStringLiteral("token"), token},
                    {QStringLiteral("run"), run},
                    {QStringLiteral("questions"), questions},
                    {QStringLiteral("seconds"), seconds},
                    {QStringLiteral("test"), test},
                    {QStringLiteral("pictures"), list}});
}

std::optional<BeginReply> BeginReply::fromJson(const QByteArray &body, QString *why)
{
    // Uses MaxReply, not MaxBody, because this reply carries the whole question file in test.
    const auto o = objectOf(body, MaxReply, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    BeginReply b;
    b.token = r.text("token", TokenHexLength);
    if (r.ok() && !isToken(b.token))
        r.refuse("token", QStringLiteral("ожидались 32 шестнадцатеричные цифры"));
    b.run = r.text("run", MaxRunId);
    if (r.ok() && !isRunId(b.run))
        r.refuse("run", QStringLiteral("недопустимые знаки"));
    b.questions = int(r.integer("questions", 1, MaxOrdinal));
    // 2^40 is far below 2^53, so the bound and the values under it are exact in a double.
    b.seconds = r.integer("seconds", 1, qint64(1) << 40);
    // The body's own limit already bounds this text; MaxReply is 67108864 and fits an int.
    b.test = r.text("test", int(MaxReply));
    const QJsonArray list = r.array("pictures");
    // Comes before the loop, which compares each name with all earlier ones: 10000 pictures
    // already mean about 50 million comparisons.
    if (r.ok() && list.size() > MaxPictures)
        r.refuse("pictures", QStringLiteral("больше %1").arg(MaxPictures));
    // r.ok() in the condition skips the pictures once an outer field has failed, so a picture's
    // error cannot replace the reason already written to why.
    for (qsizetype i = 0; r.ok() && i < list.size(); ++i) {
        if (!list[i].isObject()) {
            r.refuse("pictures", QStringLiteral("ожидались объекты"));
            break;
        }
        // A named object, since pr keeps a reference to it; a temporary would be gone before the
        // first read.
        const QJsonObject po = list[i].toObject();
        // Each picture has its own Reader and so its own ok flag, which r does not see. That is
        // why a failure returns from inside the loop.
        Reader pr(po, why);
        Picture p{pr.text("name", 32), pr.integer("bytes", 0, MaxPicture), pr.text("sha256", 64)};
        if (pr.ok() && !isPictureName(p.name))
            pr.refuse("name", QStringLiteral("не имя картинки"));
        if (pr.ok() && !isLowerHex(p.sha256, 64))
            pr.refuse("sha256", QStringLiteral("ожидались 64 шестнадцатеричные цифры"));
        // Names must be unique, as a picture is asked for by its name under PictureRoute. The ok()
        // test stops the comparisons from counting after a failure.
        for (const Picture &q : b.pictures)
            if (pr.ok() && q.name == p.name)
                pr.refuse("name", QStringLiteral("повторяется"));
        if (!pr.ok())
            return std::nullopt;
        b.pictures.push_back(p);
    }
    if (!r.ok())
        return std::nullopt;
    return b;
}

QJsonObject AnswerRequest::toObject() const
{
    // An answer with no typed text is written as an explicit null, which stays distinct from an
    // empty string when read back. Outbox stores this same object, so a change here also affects
    // files already saved.
    return {{QStringLiteral("ordinal"), ordinal},
            {QStringLiteral("ticked"), ticksText(ticked)},
            {QStringLiteral("typed"), typed ? QJsonValue(*typed) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("onScreen"), onScreen}};
}

QByteArray AnswerRequest::toJson() const
{
    return compact(toObject());
}

std::optional<AnswerRequest> AnswerRequest::fromObject(const QJsonObject &o, QString *why)
{
    Reader r(o, why);
    AnswerRequest a;
    a.ordinal = int(r.integer("ordinal", 1, MaxOrdinal));
    const QString ticks = r.text("ticked", QuestionModel::MaxVariants);
    if (r.ok()) {
        if (const auto t = parseTicks(ticks))
            a.ticked = *t;
        else
            r.refuse("ticked", QStringLiteral("ожидались от четырёх до шести знаков «+» или «-»"));
    }
    a.typed = r.textOrNull("typed", MaxTyped);
    a.onScreen = r.boolean("onScreen", false);
    if (!r.ok())
        return std::nullopt;
    return a;
}

std::optional<AnswerRequest> AnswerRequest::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    // The field checks live in fromObject, so an answer from a request and one from an Outbox file
    // meet the same rules.
    return fromObject(*o, why);
}

QByteArray AnswerReply::toJson() const
{
    return compact({{QStringLiteral("ordinal"), ordinal}, {QStringLiteral("late"), late}});
}

std::optional<AnswerReply> AnswerReply::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    // late has no default here, unlike onScreen in AnswerRequest: a reply without it is refused.
    AnswerReply a{int(r.integer("ordinal", 1, MaxOrdinal)), r.boolean("late")};
    if (!r.ok())
        return std::nullopt;
    return a;
}

QByteArray Beat::toJson() const
{
    QJsonObject o{{QStringLiteral("ordinal"), ordinal}};
    if (away)
        o.insert(QStringLiteral("away"), *away);
    return compact(o);
}

std::optional<Beat> Beat::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    Beat b{int(r.integer("ordinal", 0, MaxOrdinal))};
    if (o->contains(QStringLiteral("away")))
        b.away = int(r.integer("away", 0, MaxAway));
    if (!r.ok())
        return std::nullopt;
    return b;
}

QByteArray BeatReply::toJson() const
{
    return compact({{QStringLiteral("left"), left}});
}

std::optional<BeatReply> BeatReply::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    // 0 is valid and means no time is left; a negative remainder is refused, so a sender has to
    // stop at 0.
    BeatReply b{r.integer("left", 0, qint64(1) << 40)};
    if (!r.ok())
        return std::nullopt;
    return b;
}

bool isEnding(const QString &text)
{
    return text == EndFinished || text == EndTime || text == EndLeft || text == EndLesson;
}

QByteArray EndRequest::toJson() const
{
    return compact({{QStringLiteral("ending"), ending}, {QStringLiteral("answers"), answers}});
}

std::optional<EndRequest> EndRequest::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    EndRequest e{r.text("ending", 16), int(r.integer("answers", 0, MaxOrdinal))};
    // The lesson's end is the server's to say.
    if (r.ok() && (!isEnding(e.ending) || e.ending == EndLesson))
        r.refuse("ending", QStringLiteral("ожидалось finished, time или left"));
    if (!r.ok())
        return std::nullopt;
    return e;
}

QByteArray EndReply::toJson() const
{
    if (withTeacher)
        return compact({{QStringLiteral("ending"), ending}, {QStringLiteral("withTeacher"), true}});
    QJsonObject o{{QStringLiteral("points"), points},
                  {QStringLiteral("maximum"), maximum},
                  {QStringLiteral("grade"), grade},
                  {QStringLiteral("twelfths"), sixtieths / 5},
                  {QStringLiteral("ending"), ending}};
    if (sixtieths % 5 != 0)
        o.insert(QStringLiteral("sixtieths"), sixtieths);
    return compact(o);
}

std::optional<EndReply> EndReply::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    EndReply e;
    if (o->value(QStringLiteral("withTeacher")).toBool()) {
        e.ending = r.text("ending", 16);
        if (r.ok() && !isEnding(e.ending))
            r.refuse("ending", QStringLiteral("ожидалось finished, time или left"));
        if (!r.ok())
            return std::nullopt;
        return e.withheld();
    }
    const qint64 big = qint64(1) << 40;
    e.points = r.integer("points", 0, big);
    e.maximum = r.integer("maximum", 0, big);
    e.grade = int(r.integer("grade", 2, 5));
    e.sixtieths = int(r.integer("twelfths", 0, 11)) * 5;
    if (o->contains(QStringLiteral("sixtieths"))) {
        const int finer = int(r.integer("sixtieths", 0, 59));
        if (r.ok() && finer / 5 * 5 != e.sixtieths)
            r.refuse("sixtieths", QStringLiteral("не сходится с twelfths"));
        e.sixtieths = finer;
    }
    e.ending = r.text("ending", 16);
    if (r.ok() && !isEnding(e.ending))
        r.refuse("ending", QStringLiteral("ожидалось finished, time или left"));
    if (!r.ok())
        return std::nullopt;
    return e;
}

QByteArray Error::toJson() const
{
    QJsonObject o{{QStringLiteral("error"), code}, {QStringLiteral("message"), message}};
    // The key is written only when a count is set, so a count of 0 still appears and differs from
    // none.
    if (have)
        o.insert(QStringLiteral("have"), *have);
    return compact(o);
}

std::optional<Error> Error::fromJson(const QByteArray &body, QString *why)
{
    const auto o = objectOf(body, MaxBody, why);
    if (!o)
        return std::nullopt;
    Reader r(*o, why);
    // The code is not compared with the known ones, so an unfamiliar code is still read, together
    // with its message.
    Error e{r.text("error", 32), r.text("message", 1000), {}};
    // Only a missing key means no count. An explicit null reaches integer() and refuses the whole
    // error, unlike a null typed in an answer.
    if (r.ok() && o->contains(QLatin1String("have")))
        e.have = int(r.integer("have", 0, MaxOrdinal));
    if (!r.ok())
        return std::nullopt;
    return e;
}

} // namespace Protocol
