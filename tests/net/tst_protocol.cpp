// SPDX-License-Identifier: GPL-3.0-or-later
// The class server's messages: what each side sends is read back the same, and whatever a
// wrong, forged or damaged message holds is refused with a reason, never taken.
#include "net/Protocol.h"

#include <QFile>
#include <QTest>

using namespace Protocol;
using namespace Qt::StringLiterals;

// The fingerprint `openssl x509 -fingerprint -sha256` gives for the fixture.
static const char FixturePin[] =
    "SHA256:afeecee0c6e2723dd2523cbe8c7d3fbe1efacb1809df7c2ef702e1702c170104";

class TestProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compares the computed pin with one worked out by another tool, so a mistake shared by pinOf
    // and parsePin would still show.
    void pinOfCertificate()
    {
        QFile f(QStringLiteral(FIXTURES_DIR "/pin-certificate.pem"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(f.readAll(), QSsl::Pem);
        // Data that cannot be read as a certificate gives a null one; stopping here keeps that
        // apart from a wrong digest.
        QVERIFY(!certificate.isNull());
        QCOMPARE(pinOf(certificate), QString::fromLatin1(FixturePin));
        // A pin as the program prints it must come back unchanged when typed in. The namespace is
        // spelled out because this class has a slot named parsePin, which would otherwise be found
        // first.
        QCOMPARE(Protocol::parsePin(pinOf(certificate)), pinOf(certificate));
    }

    // Rows of typed text and the pin it stands for. Accepted spellings all lead to one form, with
    // the prefix in capitals and the digits in lower case.
    void parsePin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pin");
        const QString pin = QString::fromLatin1(FixturePin);
        // Skips the seven characters of "SHA256:" and leaves the 64 hex digits, two for each of
        // the digest's 32 bytes.
        const QString hex = pin.mid(7);
        QString colons;
        // Puts a colon before every pair but the first, giving "af:ee:ce" and so on, as
        // certificate tools print fingerprints.
        for (int i = 0; i < hex.size(); i += 2)
            colons += (i ? u":"_s : QString()) + hex.mid(i, 2);
        QTest::newRow("as printed") << pin << pin;
        QTest::newRow("upper case") << pin.toUpper() << pin;
        QTest::newRow("prefix in lower case") << u"sha256:"_s + hex << pin;
        QTest::newRow("colons between bytes, upper case") << u"SHA256:"_s + colons.toUpper() << pin;
        QTest::newRow("blanks around") << u"  "_s + pin + u"\t"_s << pin;
        // The prefix is required even when the digits are right, since it names the digest they
        // belong to.
        QTest::newRow("without the prefix") << hex << QString();
        QTest::newRow("another digest's prefix") << u"SHA1:"_s + hex << QString();
        QTest::newRow("one digit short") << pin.chopped(1) << QString();
        QTest::newRow("one digit more") << pin + u"0"_s << QString();
        QTest::newRow("not hex") << u"SHA256:"_s + hex.chopped(1) + u"g"_s << QString();
        // The colon falls after three digits, "afe:ece", so it splits a byte. Colons are accepted
        // between whole bytes, not just anywhere.
        QTest::newRow("colons in the wrong places")
            << u"SHA256:"_s + hex.left(3) + u":"_s + hex.mid(3) << QString();
        // Replaces the first colon, at index 2, with two, so the text begins "af::ee".
        QTest::newRow("a doubled colon")
            << u"SHA256:"_s + QString(colons).replace(2, 1, u"::"_s) << QString();
        // Blanks around the pin are dropped, but one between the prefix and the digits is not.
        QTest::newRow("blank inside") << u"SHA256: "_s + hex << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void parsePin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pin);
        QCOMPARE(Protocol::parsePin(typed), pin);
    }

    // An accepted address is https with a host and an explicit port, and is returned without its
    // trailing slash. The refused rows mostly change one part of such an address.
    void serverUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("name and port") << "https://teacher:8443"
                                       << "https://teacher:8443";
        QTest::newRow("trailing slash") << "https://teacher:8443/"
                                        << "https://teacher:8443";
        QTest::newRow("address") << "https://192.168.1.10:9000"
                                 << "https://192.168.1.10:9000";
        QTest::newRow("IPv6 loopback") << "https://[::1]:8443"
                                       << "https://[::1]:8443";
        QTest::newRow("blanks around") << " https://teacher:8443 "
                                       << "https://teacher:8443";
        QTest::newRow("plain http") << "http://teacher:8443" << QString();
        QTest::newRow("no scheme") << "teacher:8443" << QString();
        QTest::newRow("no port") << "https://teacher" << QString();
        // Zero is no port one can connect to, and 70000 in the next row is beyond the highest
        // port, 65535.
        QTest::newRow("port zero") << "https://teacher:0" << QString();
        QTest::newRow("port too large") << "https://teacher:70000" << QString();
        QTest::newRow("user") << "https://pupil@teacher:8443" << QString();
        QTest::newRow("user and password") << "https://a:b@teacher:8443" << QString();
        // A lone slash is accepted above, but a real path is refused, and so are a query or a
        // fragment after the slash.
        QTest::newRow("path") << "https://teacher:8443/api" << QString();
        QTest::newRow("query") << "https://teacher:8443/?x=1" << QString();
        QTest::newRow("fragment") << "https://teacher:8443/#x" << QString();
        QTest::newRow("no host") << "https://:8443" << QString();
        QTest::newRow("blank inside") << "https://tea cher:8443" << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void serverUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        // Starts empty and must stay so for an accepted address: the last comparison checks both
        // directions, not only that a refusal has a reason.
        QString why;
        const QUrl parsed = parseServerUrl(typed, &why);
        // A refused address comes back as an empty QUrl, whose text is the empty string the table
        // expects.
        QCOMPARE(parsed.toString(), url);
        // A refusal always says why.
        QCOMPARE(why.isEmpty(), !url.isEmpty());
    }

    // Rows of an Authorization header and the token it should yield. A token is 32 lower-case hex
    // digits after "Bearer ".
    void tokens_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("token");
        const QString t = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("well formed") << QByteArray("Bearer " + t.toLatin1()) << t;
        // Unlike a pin, which a person types, a token is not folded to lower case; a token in
        // capitals is refused.
        QTest::newRow("upper-case hex")
            << QByteArray("Bearer " + t.toUpper().toLatin1()) << QString();
        // These two rows sit on either side of the right length, with 31 and 33 digits.
        QTest::newRow("short") << QByteArray("Bearer " + t.chopped(1).toLatin1()) << QString();
        QTest::newRow("long") << QByteArray("Bearer " + t.toLatin1() + "0") << QString();
        QTest::newRow("another scheme") << QByteArray("Basic " + t.toLatin1()) << QString();
        QTest::newRow("no scheme") << t.toLatin1() << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void tokens()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, token);
        QCOMPARE(tokenOf(header), token);
    }

    // Fresh tokens must have the form isToken accepts and differ from each other. The last line
    // ties the two ends together: what bearer writes, tokenOf reads back.
    void newTokensDiffer()
    {
        const QString a = newToken(), b = newToken();
        QVERIFY(isToken(a));
        QVERIFY(isToken(b));
        QVERIFY(a != b);
        QCOMPARE(tokenOf(bearer(a)), a);
    }

    void ticks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("ticked"); // box k ticked: bit k
        QTest::newRow("none") << "----" << true << 0;
        QTest::newRow("first and third") << "+-+-" << true << 0b0101;
        QTest::newRow("all") << "++++" << true << 0b1111;
        QTest::newRow("three boxes") << "+-+" << false << 0;
        // A fifth and a sixth box only as far as the last one ticked.
        QTest::newRow("fifth ticked") << "+---+" << true << 0b10001;
        QTest::newRow("sixth ticked") << "-----+" << true << 0b100000;
        QTest::newRow("all six") << "++++++" << true << 0b111111;
        QTest::newRow("seven boxes") << "+-+----" << false << 0;
        QTest::newRow("another mark") << "+x--" << false << 0;
        QTest::newRow("a blank") << "+ --" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
    }
    void ticks()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, ticked);
        const auto t = parseTicks(text);
        QCOMPARE(bool(t), valid);
        if (!t)
            return;
        for (int k = 0; k < int(t->size()); ++k)
            QCOMPARE((*t)[size_t(k)], bool(ticked & (1 << k)));
        QCOMPARE(ticksText(*t), text);
    }

    void roundTrips()
    {
        const Hello hello{u"pc-07"_s, u"ivanov"_s};
        const auto h = Hello::fromJson(hello.toJson());
        QVERIFY(h);
        QCOMPARE(h->host, hello.host);
        QCOMPARE(h->login, hello.login);

        const BeginRequest begin{u"123456"_s, u"Иванов Иван"_s, u"7Б"_s, u"pc-07"_s, u"ivanov"_s};
        const auto b = BeginRequest::fromJson(begin.toJson());
        QVERIFY(b);
        QCOMPARE(b->code, begin.code);
        QCOMPARE(b->name, begin.name);
        QCOMPARE(b->klass, begin.klass);
        // Only a class list with codes sends one: an older server reads today's bytes.
        QVERIFY(!begin.toJson().contains("personal"));
        BeginRequest withCode = begin;
        withCode.personal = u"0420"_s;
        QCOMPARE(BeginRequest::fromJson(withCode.toJson())->personal, u"0420"_s);
        const RosterRequest asked{u"123456"_s, u" 10А "_s, newToken()};
        const auto q = RosterRequest::fromJson(asked.toJson());
        QVERIFY(q && q->klass == u"10А"_s && q->program == asked.program);
        const RosterReply names{{u"Петров Пётр"_s, u"Иванова Анна"_s}, true};
        const auto n = RosterReply::fromJson(names.toJson());
        QVERIFY(n && n->names == names.names && n->personal);

        const BeginReply reply{
            newToken(),
            u"r-0001"_s,
            3,
            540,
            u"# Вопрос\n-Да\n-Нет\n"_s,
            {{u"p1.png"_s, 120, sha256Hex("x")}, {u"p2.svg"_s, 9, sha256Hex("y")}}};
        const auto r = BeginReply::fromJson(reply.toJson());
        QVERIFY(r);
        QCOMPARE(r->token, reply.token);
        QCOMPARE(r->run, reply.run);
        QCOMPARE(r->questions, reply.questions);
        QCOMPARE(r->seconds, reply.seconds);
        QCOMPARE(r->test, reply.test);
        QVERIFY(r->pictures == reply.pictures);

        const AnswerRequest typed{2, {}, QStringLiteral("42"), false};
        QVERIFY(AnswerRequest::fromJson(typed.toJson()) == typed);
        const AnswerRequest ticks{1, {true, false, true, false}, std::nullopt, true};
        QVERIFY(AnswerRequest::fromJson(ticks.toJson()) == ticks);

        const auto ar = AnswerReply::fromJson(AnswerReply{4, true}.toJson());
        QVERIFY(ar && ar->ordinal == 4 && ar->late);
        const auto beat = Beat::fromJson(Beat{0}.toJson());
        QVERIFY(beat && beat->ordinal == 0 && !beat->away);
        QVERIFY(!Beat{3}.toJson().contains("away"));
        const auto away = Beat::fromJson(Beat{3, 2}.toJson());
        QVERIFY(away && away->ordinal == 3 && away->away == 2);
        const auto left = BeatReply::fromJson(BeatReply{17}.toJson());
        QVERIFY(left && left->left == 17);
        const auto end = EndRequest::fromJson(EndRequest{EndTime, 5}.toJson());
        QVERIFY(end && end->ending == EndTime && end->answers == 5);
        const EndReply result{37, 40, 5, 30, EndFinished};
        QVERIFY(EndReply::fromJson(result.toJson()) == result);
        // A half in twelfths as ever; a fifth in sixtieths too, its twelfths rounded down for
        // a program that reads only those.
        QVERIFY(result.toJson().contains("\"twelfths\":6") &&
                !result.toJson().contains("sixtieths"));
        const EndReply fifth{3, 4, 4, 12, EndFinished};
        QVERIFY(fifth.toJson().contains("\"twelfths\":2") &&
                fifth.toJson().contains("\"sixtieths\":12"));
        QVERIFY(EndReply::fromJson(fifth.toJson()) == fifth);
        // A left run's reply carries its ending and no figure.
        const EndReply withheld = result.withheld();
        QVERIFY(!withheld.toJson().contains("points") && !withheld.toJson().contains("grade"));
        const auto back = EndReply::fromJson(EndReply{0, 0, 2, 0, EndLeft, true}.toJson());
        QVERIFY(back && back->withTeacher && back->ending == EndLeft && back->points == 0);
        QVERIFY(!EndReply::fromJson(R"({"ending":"won","withTeacher":true})"));

        Error missing = Error::of(Missing);
        missing.have = 3;
        const auto e = Error::fromJson(missing.toJson());
        QVERIFY(e && e->code == Missing && e->have == 3 && !e->message.isEmpty());
    }

    // Each row: a message kind and a body that must be refused.
    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        const QByteArray ok = "\"host\":\"pc\",\"login\":\"u\"";
        QTest::newRow("hello: not JSON") << "hello" << QByteArray("{host:");
        QTest::newRow("hello: an array") << "hello" << QByteArray("[1,2]");
        QTest::newRow("hello: host a number")
            << "hello" << QByteArray("{\"host\":5,\"login\":\"u\"}");
        QTest::newRow("hello: login missing") << "hello" << QByteArray("{\"host\":\"pc\"}");
        QTest::newRow("hello: host of 65 characters")
            << "hello" << QByteArray("{\"host\":\"" + QByteArray(65, 'a') + "\",\"login\":\"u\"}");
        QTest::newRow("hello: a line feed in the login")
            << "hello" << QByteArray("{\"host\":\"pc\",\"login\":\"a\\nb\"}");
        QTest::newRow("hello: a bidi override in the host")
            << "hello" << QByteArray("{\"host\":\"pc\xe2\x80\xae\",\"login\":\"u\"}");
        QTest::newRow("hello: body beyond 16 KiB")
            << "hello" << QByteArray("{" + ok + ",\"pad\":\"" + QByteArray(MaxBody, 'x') + "\"}");

        const auto begin = [](const QByteArray &name, const QByteArray &klass) {
            return QByteArray("{\"code\":\"123456\",\"name\":" + name + ",\"klass\":" + klass +
                              ",\"host\":\"pc\",\"login\":\"u\"}");
        };
        QTest::newRow("begin: empty name") << "begin" << begin("\"\"", "\"7Б\"");
        QTest::newRow("begin: blank name") << "begin" << begin("\"   \"", "\"7Б\"");
        QTest::newRow("begin: name a number") << "begin" << begin("7", "\"7Б\"");
        QTest::newRow("begin: name null") << "begin" << begin("null", "\"7Б\"");
        QTest::newRow("begin: a zero-width space in the name")
            << "begin" << begin("\"Ив\xe2\x80\x8bанов\"", "\"7Б\"");
        QTest::newRow("begin: a tab in the class") << "begin" << begin("\"Иванов\"", "\"7\\tБ\"");
        QTest::newRow("begin: name of 101 characters")
            << "begin" << begin("\"" + QByteArray(101, 'a') + "\"", "\"7Б\"");
        QTest::newRow("begin: code missing")
            << "begin"
            << QByteArray("{\"name\":\"A\",\"klass\":\"7\",\"host\":\"\",\"login\":\"\"}");

        const auto answer = [](const QByteArray &fields) { return "{" + fields + "}"; };
        QTest::newRow("answer: ordinal 0")
            << "answer" << answer("\"ordinal\":0,\"ticked\":\"----\",\"onScreen\":false");
        QTest::newRow("answer: ordinal negative")
            << "answer" << answer("\"ordinal\":-1,\"ticked\":\"----\",\"onScreen\":false");
        QTest::newRow("answer: ordinal a fraction")
            << "answer" << answer("\"ordinal\":1.5,\"ticked\":\"----\",\"onScreen\":false");
        QTest::newRow("answer: ordinal a string")
            << "answer" << answer("\"ordinal\":\"1\",\"ticked\":\"----\",\"onScreen\":false");
        QTest::newRow("answer: ordinal huge")
            << "answer" << answer("\"ordinal\":1e300,\"ticked\":\"----\",\"onScreen\":false");
        QTest::newRow("answer: ticks of three boxes")
            << "answer" << answer("\"ordinal\":1,\"ticked\":\"+--\",\"onScreen\":false");
        QTest::newRow("answer: ticks with another mark")
            << "answer" << answer("\"ordinal\":1,\"ticked\":\"+*--\",\"onScreen\":false");
        QTest::newRow("answer: ticks an array")
            << "answer" << answer("\"ordinal\":1,\"ticked\":[true,false],\"onScreen\":false");
        QTest::newRow("answer: typed a number")
            << "answer"
            << answer("\"ordinal\":1,\"ticked\":\"----\",\"typed\":42,\"onScreen\":false");
        QTest::newRow("answer: typed of 201 characters")
            << "answer"
            << answer("\"ordinal\":1,\"ticked\":\"----\",\"typed\":\"" + QByteArray(201, '7') +
                      "\",\"onScreen\":false");
        QTest::newRow("answer: onScreen a string")
            << "answer" << answer("\"ordinal\":1,\"ticked\":\"----\",\"onScreen\":\"yes\"");

        QTest::newRow("beat: ordinal negative") << "beat" << QByteArray("{\"ordinal\":-3}");
        QTest::newRow("beat: ordinal missing") << "beat" << QByteArray("{}");
        QTest::newRow("end: another ending")
            << "end" << QByteArray("{\"ending\":\"exit\",\"answers\":3}");
        QTest::newRow("end: answers negative")
            << "end" << QByteArray("{\"ending\":\"time\",\"answers\":-1}");
        QTest::newRow("end: answers a string")
            << "end" << QByteArray("{\"ending\":\"time\",\"answers\":\"3\"}");

        const QByteArray reply = "{\"token\":\"0123456789abcdef0123456789abcdef\",\"run\":\"r1\","
                                 "\"questions\":2,\"seconds\":60,\"test\":\"#\",";
        QTest::newRow("begin reply: token in upper case")
            << "beginReply"
            << QByteArray("{\"token\":\"0123456789ABCDEF0123456789ABCDEF\",\"run\":\"r1\","
                          "\"questions\":2,\"seconds\":60,\"test\":\"#\",\"pictures\":[]}");
        QTest::newRow("begin reply: a picture named as a path")
            << "beginReply"
            << QByteArray(reply +
                          "\"pictures\":[{\"name\":\"../p1.png\",\"bytes\":1,\"sha256\":\"" +
                          QByteArray(64, 'a') + "\"}]}");
        QTest::newRow("begin reply: a picture twice")
            << "beginReply"
            << QByteArray(reply + "\"pictures\":[{\"name\":\"p1.png\",\"bytes\":1,\"sha256\":\"" +
                          QByteArray(64, 'a') +
                          "\"},{\"name\":\"p1.png\",\"bytes\":1,\"sha256\":\"" +
                          QByteArray(64, 'a') + "\"}]}");
        QTest::newRow("begin reply: a picture's digest short")
            << "beginReply"
            << QByteArray(reply +
                          "\"pictures\":[{\"name\":\"p1.png\",\"bytes\":1,\"sha256\":\"ab\"}]}");
        QTest::newRow("begin reply: a run id with a slash")
            << "beginReply"
            << QByteArray("{\"token\":\"0123456789abcdef0123456789abcdef\",\"run\":\"../r\","
                          "\"questions\":2,\"seconds\":60,\"test\":\"#\",\"pictures\":[]}");
        QTest::newRow("begin reply: no questions")
            << "beginReply"
            << QByteArray("{\"token\":\"0123456789abcdef0123456789abcdef\",\"run\":\"r1\","
                          "\"questions\":0,\"seconds\":60,\"test\":\"#\",\"pictures\":[]}");
        QTest::newRow("begin: a personal code a number")
            << "begin"
            << QByteArray("{\"code\":\"1\",\"name\":\"A\",\"klass\":\"7\",\"host\":\"\","
                          "\"login\":\"\",\"personal\":1234}");
        QTest::newRow("roster: no class")
            << "roster" << QByteArray("{\"code\":\"123456\",\"klass\":\"\",\"program\":\"\"}");
        QTest::newRow("roster: a program that is no token")
            << "roster" << QByteArray("{\"code\":\"123456\",\"klass\":\"7Б\",\"program\":\"xyz\"}");
        QTest::newRow("roster reply: a name with a line feed")
            << "rosterReply" << QByteArray("{\"names\":[\"A\\nB\"],\"personal\":false}");
        QTest::newRow("roster reply: a name with a bidi override")
            << "rosterReply"
            << QByteArray("{\"names\":[\"Ив\xe2\x80\xaeанов\"],\"personal\":false}");
        QTest::newRow("roster reply: a name a number")
            << "rosterReply" << QByteArray("{\"names\":[5],\"personal\":false}");
        QTest::newRow("roster reply: personal missing")
            << "rosterReply" << QByteArray("{\"names\":[\"A\"]}");
        QTest::newRow("beat: away a word")
            << "beat" << QByteArray("{\"ordinal\":1,\"away\":\"2\"}");
        QTest::newRow("beat: away below 0") << "beat" << QByteArray("{\"ordinal\":1,\"away\":-1}");
        QTest::newRow("beat: away beyond its bound")
            << "beat" << QByteArray("{\"ordinal\":1,\"away\":100001}");
        QTest::newRow("end reply: grade 6")
            << "endReply"
            << QByteArray(
                   "{\"points\":1,\"maximum\":4,\"grade\":6,\"twelfths\":0,\"ending\":\"time\"}");
        QTest::newRow("end reply: sixtieths not its twelfths")
            << "endReply"
            << QByteArray("{\"points\":1,\"maximum\":4,\"grade\":2,\"twelfths\":0,"
                          "\"sixtieths\":12,\"ending\":\"time\"}");
        QTest::newRow("end reply: sixtieths 60")
            << "endReply"
            << QByteArray("{\"points\":1,\"maximum\":4,\"grade\":2,\"twelfths\":11,"
                          "\"sixtieths\":60,\"ending\":\"time\"}");
        QTest::newRow("end reply: twelfths 12")
            << "endReply"
            << QByteArray(
                   "{\"points\":1,\"maximum\":4,\"grade\":2,\"twelfths\":12,\"ending\":\"time\"}");
    }
    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QString why;
        bool taken = true;
        if (kind == u"hello")
            taken = bool(Hello::fromJson(body, &why));
        else if (kind == u"begin")
            taken = bool(BeginRequest::fromJson(body, &why));
        else if (kind == u"answer")
            taken = bool(AnswerRequest::fromJson(body, &why));
        else if (kind == u"beat")
            taken = bool(Beat::fromJson(body, &why));
        else if (kind == u"end")
            taken = bool(EndRequest::fromJson(body, &why));
        else if (kind == u"beginReply")
            taken = bool(BeginReply::fromJson(body, &why));
        else if (kind == u"endReply")
            taken = bool(EndReply::fromJson(body, &why));
        else if (kind == u"roster")
            taken = bool(RosterRequest::fromJson(body, &why));
        else if (kind == u"rosterReply")
            taken = bool(RosterReply::fromJson(body, &why));
        else
            QFAIL("unknown kind");
        QVERIFY(!taken);
        QVERIFY2(!why.isEmpty(), "a refusal says why");
    }

    // What the server takes a little more freely than it writes.
    void taken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("klass");
        // The name arrives with two blanks before it and one after, and must be stored as the bare
        // surname.
        QTest::newRow("blanks around the name are trimmed")
            << QByteArray("{\"code\":\"1\",\"name\":\"  Петров "
                          "\",\"klass\":\"7А\",\"host\":\"\",\"login\":\"\"}")
            << "Петров"
            << "7А";
        QTest::newRow("no class") << QByteArray("{\"code\":\"1\",\"name\":\"Петров\",\"klass\":"
                                                "\"\",\"host\":\"\",\"login\":\"\"}")
                                  << "Петров"
                                  << "";
    }
    void taken()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, klass);
        QString why;
        const auto b = BeginRequest::fromJson(body, &why);
        // On failure the parser's own reason is printed, which tells which field was turned down.
        QVERIFY2(b, qPrintable(why));
        QCOMPARE(b->name, name);
        QCOMPARE(b->klass, klass);
    }

    // Leaves out typed and onScreen. The first must then be absent rather than empty, and the
    // second must read as false.
    void answerWithoutOptionalFields()
    {
        const auto a = AnswerRequest::fromJson("{\"ordinal\":3,\"ticked\":\"-+--\"}");
        QVERIFY(a);
        QVERIFY(!a->typed);
        QVERIFY(!a->onScreen);
        QCOMPARE(a->ordinal, 3);
    }

    void statuses_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << QString(NotFound) << 404;
        QTest::newRow("method") << QString(Method) << 405;
        QTest::newRow("bad request") << QString(BadRequest) << 400;
        QTest::newRow("too large") << QString(TooLarge) << 413;
        QTest::newRow("too many") << QString(TooMany) << 429;
        QTest::newRow("too many begins") << QString(TooManyBegins) << 429;
        QTest::newRow("the lesson full") << QString(LessonFull) << 429;
        QTest::newRow("a PC's runs") << QString(PerPc) << 403;
        QTest::newRow("wrong code") << QString(WrongCode) << 403;
        QTest::newRow("attempts") << QString(Attempts) << 403;
        QTest::newRow("token") << QString(Token) << 401;
        QTest::newRow("order") << QString(Order) << 409;
        QTest::newRow("answered") << QString(Answered) << 409;
        QTest::newRow("missing") << QString(Missing) << 409;
        QTest::newRow("ended") << QString(Ended) << 410;
        QTest::newRow("not on the class list") << QString(NotOnRoster) << 403;
        QTest::newRow("a wrong personal code") << QString(Personal) << 403;
        QTest::newRow("too many wrong personal codes") << QString(TooManyPersonal) << 429;
    }
    void statuses()
    {
        QFETCH(QString, code);
        QFETCH(int, status);
        QCOMPARE(statusOf(code), status);
        QVERIFY(!messageOf(code).isEmpty());
    }
};

// The guiless form creates only a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
