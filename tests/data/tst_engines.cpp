#include "PostgresCluster.h"
#include "TestSupport.h"

#include "data/Database.h"
#include "data/ProcessSettings.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The choice between the SQLite file and a PostgreSQL server, and the two
// schemas kept in step.
class tst_engines : public QObject
{
    Q_OBJECT

private slots:
    void connectionString_data();
    void connectionString();
    void bothSchemasHaveTheSameTablesAndColumns();
    void namesCollateTheSameOnBothEngines();
    void statementsTranslateForTheServer();
};

void tst_engines::connectionString_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << u"/home/ann/SMSData.db"_s << u"Driver=QSQLITE;Database=/home/ann/SMSData.db"_s;
    QTest::newRow("server") << u"postgresql://ann@db.office:5433/tellwave"_s
                            << u"Driver=QPSQL;Host=db.office;Port=5433;User=ann;Database=tellwave"_s;
    QTest::newRow("no port") << u"postgres://ann@db.office/tellwave"_s
                             << u"Driver=QPSQL;Host=db.office;User=ann;Database=tellwave"_s;
    QTest::newRow("password never kept") << u"postgresql://ann:secret@db.office:5432/tw"_s
                                         << u"Driver=QPSQL;Host=db.office;Port=5432;User=ann;Database=tw"_s;
    QTest::newRow("socket folder") << u"postgresql://ann@%2Fvar%2Frun%2Fpostgresql:5432/tw"_s
                                   << u"Driver=QPSQL;Host=/var/run/postgresql;Port=5432;User=ann;Database=tw"_s;
    QTest::newRow("host as option") << u"postgresql:///tw?host=/tmp/pg&user=bob"_s
                                    << u"Driver=QPSQL;Host=/tmp/pg;User=bob;Database=tw"_s;
}

void tst_engines::connectionString()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    const QString built = Database::connectionStringFor(setting);
    QCOMPARE(built, expected);
    QCOMPARE(Database::engineOf(built),
             Database::isServerAddress(setting) ? Database::Engine::PostgreSQL : Database::Engine::SQLite);
    QVERIFY(!built.contains(u"secret"_s));
    QCOMPARE(Database::shownAs(setting), QString(setting).remove(u":secret"_s));
}

namespace {
// Every table and view with its columns, in lower case (PostgreSQL keeps
// unquoted names that way), one line each.
QStringList shapeOf(const QString &pathOrAddress)
{
    Database::close();
    modMain::ConnectionString = Database::connectionStringFor(pathOrAddress);
    QStringList lines;
    for (const Database::TableShape &shape : Database::schemaShape())
        lines << (shape.view ? u"view "_s : u"table "_s) + shape.name.toLower() + u": "_s
                     + shape.columns.join(u", "_s).toLower();
    Database::close();
    return lines;
}
} // namespace

void tst_engines::bothSchemasHaveTheSameTablesAndColumns()
{
    TestHome home;
    const QString server = PostgresCluster::newDatabase();
    const QStringList onFile = shapeOf(home.databasePath());
    const QStringList onServer = shapeOf(server);
    QVERIFY(onFile.size() >= 9);
    // Line by line, so a difference names the table.
    for (qsizetype i = 0; i < std::max(onFile.size(), onServer.size()); ++i)
        QCOMPARE(onServer.value(i, u"(missing)"_s), onFile.value(i, u"(missing)"_s));
    // Both start with the same rows in the tables a new database fills.
    for (const QString &where : {home.databasePath(), server}) {
        Database::close();
        modMain::ConnectionString = Database::connectionStringFor(where);
        QVERIFY(Database::value(u"SELECT count(*) FROM PostalCodes"_s).toInt() > 100);
        QCOMPARE(Database::value(u"SELECT count(*) FROM Setup"_s).toInt(), 1);
    }
    Database::close();
}

void tst_engines::namesCollateTheSameOnBothEngines()
{
    TestHome home;
    const QStringList names{u"zulu"_s, u"Émile"_s, u"adams"_s, u"Zeta"_s, u"ernst"_s, u"Ångström"_s, u"Bam"_s};
    QList<QStringList> orders;
    for (const QString &where : {home.databasePath(), PostgresCluster::newDatabase()}) {
        Database::close();
        modMain::ConnectionString = Database::connectionStringFor(where);
        Database::Statement add(u"INSERT INTO Groups (Name) VALUES (?)"_s);
        for (const QString &name : names)
            add.run({name});
        QStringList order;
        QSqlQuery query = Database::run(u"SELECT upper(Name) FROM Groups ORDER BY Name COLLATE Names, GroupID"_s);
        while (query.next())
            order << query.value(0).toString();
        orders << order;
    }
    Database::close();
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return Database::compareNames(a, b) < 0; });
    for (QString &name : expected)
        name = name.toUpper();
    QCOMPARE(orders.at(0), expected);
    QCOMPARE(orders.at(1), expected);
}

void tst_engines::statementsTranslateForTheServer()
{
    TestHome home;
    Database::close();
    modMain::ConnectionString = Database::connectionStringFor(PostgresCluster::newDatabase());
    const struct
    {
        QString sql;
        QVariantList values;
        QVariant expected;
    } cases[] = {
        {u"SELECT instr(upper('Ørsted'), ?)"_s, {u"STED"_s}, 3},
        {u"SELECT coalesce(CAST(LastHighestTrn AS TEXT), '') FROM Setup ORDER BY rowid LIMIT 1"_s, {}, u"0"_s},
        {u"SELECT count(*) FROM Setup WHERE rowid = (SELECT rowid FROM Setup ORDER BY rowid LIMIT 1)"_s, {}, 1},
    };
    for (const auto &c : cases)
        QCOMPARE(Database::value(c.sql, c.values).toString(), c.expected.toString());
    // NULL names come first, as on SQLite: every name term of an ORDER BY says so; comparisons,
    // other terms and terms that already say it are left as written.
    const struct
    {
        QString sql;
        QString expected;
    } orders[] = {
        {u"SELECT * FROM Clients ORDER BY LastName COLLATE Names, FirstName COLLATE Names DESC, ClientID DESC LIMIT 5"_s,
         u"SELECT * FROM Clients ORDER BY LastName COLLATE Names NULLS FIRST, FirstName COLLATE Names DESC NULLS LAST, "
         "ClientID DESC LIMIT 5"_s},
        {u"SELECT * FROM Groups WHERE Name = ? COLLATE Names ORDER BY Name COLLATE Names ASC"_s,
         u"SELECT * FROM Groups WHERE Name = ? COLLATE Names ORDER BY Name COLLATE Names ASC NULLS FIRST"_s},
        {u"SELECT * FROM (SELECT * FROM Groups ORDER BY Name COLLATE Names) g WHERE g.Name <> ')' COLLATE Names"_s,
         u"SELECT * FROM (SELECT * FROM Groups ORDER BY Name COLLATE Names NULLS FIRST) g WHERE g.Name <> ')' COLLATE Names"_s},
        {u"SELECT * FROM Groups ORDER BY Name COLLATE Names DESC NULLS FIRST"_s,
         u"SELECT * FROM Groups ORDER BY Name COLLATE Names DESC NULLS FIRST"_s},
    };
    for (const auto &order : orders) {
        QCOMPARE(Database::dialect(order.sql), order.expected);
        Database::run(order.sql, order.sql.contains(u'?') ? QVariantList{u"x"_s} : QVariantList{});
    }
    // A second INSERT OR IGNORE of the same key leaves the row; OR REPLACE replaces it.
    const struct
    {
        QString sql;
        QVariantList values;
    } writes[] = {
        {u"INSERT OR IGNORE INTO OptOutWords (Word, Lifts) VALUES (?, ?)"_s, {u"HALT"_s, 0}},
        {u"INSERT OR IGNORE INTO OptOutWords (Word, Lifts) VALUES (?, ?)"_s, {u"HALT"_s, 1}},
        {u"INSERT OR REPLACE INTO PublicHolidays (HolidayDate, Name) VALUES (?, ?)"_s, {u"2030-01-01"_s, u"Old"_s}},
        {u"INSERT OR REPLACE INTO PublicHolidays (HolidayDate, Name) VALUES (?, ?)"_s, {u"2030-01-01"_s, u"New"_s}},
    };
    for (const auto &write : writes)
        Database::run(write.sql, write.values);
    QCOMPARE(Database::value(u"SELECT Lifts FROM OptOutWords WHERE Word = 'HALT'"_s).toInt(), 0);
    QCOMPARE(
        Database::value(u"SELECT Name || count(*) FROM PublicHolidays WHERE HolidayDate = '2030-01-01' GROUP BY Name"_s)
            .toString(),
        u"New1"_s);
    QCOMPARE(Database::insert(u"INSERT INTO Groups (Name) VALUES (?)"_s, {u"First"_s}), 1);
    QCOMPARE(Database::insert(u"INSERT INTO Groups (Name) VALUES (?)"_s, {u"Second"_s}), 2);
    // Inside a transaction too, and a result is read whole even when other
    // statements run before it is read.
    {
        Database::Transaction transaction;
        QCOMPARE(Database::insert(u"INSERT INTO Groups (Name) VALUES (?)"_s, {u"Third"_s}), 3);
        QSqlQuery all = Database::run(u"SELECT Name FROM Groups ORDER BY GroupID"_s);
        Database::run(u"UPDATE Groups SET Name = Name WHERE GroupID = ?"_s, {1});
        QStringList names;
        while (all.next())
            names << all.value(0).toString();
        QCOMPARE(names, (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
        transaction.commit();
    }
    Database::close();
}

QTEST_GUILESS_MAIN(tst_engines)
#include "tst_engines.moc"
