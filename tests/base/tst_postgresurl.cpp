// SPDX-License-Identifier: GPL-3.0-or-later
// A password in an archive's URL, found without libpq, so every build refuses it.
#include "base/PostgresUrl.h"

#include <QTest>

class TestPostgresUrl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hasPassword_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("password");
        QTest::newRow("no user part") << "postgresql://db/school" << false;
        QTest::newRow("a user alone") << "postgresql://teacher@db/school" << false;
        QTest::newRow("in the user part") << "postgresql://teacher:hunter2@db/school" << true;
        QTest::newRow("an empty one in the user part")
            << "postgresql://teacher:@db/school" << false;
        QTest::newRow("no user, only a password") << "postgresql://:hunter2@db/school" << true;
        QTest::newRow("a port, not a password") << "postgresql://db:5432/school" << false;
        QTest::newRow("a user and a port") << "postgresql://teacher@db:5432/school" << false;
        QTest::newRow("an @ after the path is no user part")
            << "postgresql://db/school?application_name=a:b@c" << false;
        QTest::newRow("as a parameter") << "postgres://teacher@db/school?password=hunter2" << true;
        QTest::newRow("as a later parameter")
            << "postgresql://db/school?sslmode=require&password=hunter2" << true;
        QTest::newRow("as a parameter without a path")
            << "postgresql://db?password=hunter2" << true;
        QTest::newRow("an empty parameter") << "postgresql://db/school?password=" << false;
        QTest::newRow("the parameter's name escaped")
            << "postgresql://db/school?pass%77ord=hunter2" << true;
        QTest::newRow("an escape libpq refuses") << "postgresql://db/school?password=%zz" << true;
        QTest::newRow("a NUL escaped") << "postgresql://db/school?x=%00" << true;
        QTest::newRow("an escape cut short") << "postgresql://db/school?x=%4" << true;
        QTest::newRow("another parameter named like it")
            << "postgresql://db/school?passfile=/home/t/.pgpass" << false;
        QTest::newRow("a question mark in the user's name")
            << "postgresql://te?acher:hunter2@db/school" << true;
        QTest::newRow("a user with an escaped colon")
            << "postgresql://tea%3Acher@db/school" << false;
    }
    void hasPassword()
    {
        QFETCH(QString, url);
        QFETCH(bool, password);
        QCOMPARE(PostgresUrl::hasPassword(url), password);
    }
};

QTEST_GUILESS_MAIN(TestPostgresUrl)
#include "tst_postgresurl.moc"
