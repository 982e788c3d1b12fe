#include "PostgresCluster.h"
#include "QueryRows.h"
#include "TestSupport.h"

#include "data/Database.h"

#include <QSqlRecord>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Where the tests' two databases are: a new file and a new server database.
QStringList bothEngines(const TestHome &home)
{
    return {home.databasePath(), PostgresCluster::newDatabase()};
}

void use(const QString &pathOrAddress)
{
    Database::close();
    Database::use(pathOrAddress);
}

// A truth value as either engine gives it as text.
bool isTrue(const QString &value)
{
    return value == u"1" || value == u"true";
}

// How a column keeps its values: whole numbers, texts (dates and times are
// the texts the program writes; SQLite's DATE keeps them as they come) or
// decimal numbers. Anything else is named as it is.
QString kindOf(QString type, bool file)
{
    type = type.toLower();
    if (type == u"integer" || type == u"bigint")
        return u"integer"_s;
    if (type == u"text" || (file && (type == u"date" || type == u"datetime")))
        return u"text"_s;
    return type;
}

// One index key: its column (or "(expression)"), and for a name its collation
// and where its NULLs go.
QString keyOf(const QString &column, const QString &collation, bool descending, bool nullsFirst)
{
    QString key = column.isEmpty() || column.contains(u'(') ? u"(expression)"_s : column.toLower();
    if (descending)
        key += u" desc"_s;
    if (collation.compare(QLatin1String(Database::NameCollation), Qt::CaseInsensitive) == 0)
        key += nullsFirst ? u" collate names nulls first"_s : u" collate names nulls last"_s;
    return key;
}

// The open database's schema as the engine's own catalogue tells it, one line
// per table, view and index, in lower case (PostgreSQL keeps unquoted names
// that way): columns in order with their kind, NOT NULL, default and key;
// indexes with their keys in order, unique and partial ones said so. The
// primary key's own index is the column's "key".
QStringList catalogue()
{
    const bool file = Database::engine() == Database::Engine::SQLite;
    QStringList lines;
    const QStringList tables =
        queryRows(file ? u"SELECT name, type = 'view' FROM sqlite_master WHERE type IN ('table', 'view') "
                         "AND name NOT LIKE 'sqlite%'"_s
                       : u"SELECT table_name, table_type = 'VIEW' FROM information_schema.tables "
                         "WHERE table_schema = current_schema()"_s);
    for (const QString &row : tables) {
        const QString table = row.section(u'|', 0, 0);
        const bool view = isTrue(row.section(u'|', 1));
        const bool numbered =
            file
            && Database::value(u"SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name = ?"_s, {table})
                   .toBool();
        const QStringList keys = file ? QStringList()
                                      : queryRows(u"SELECT a.attname FROM pg_index i JOIN pg_attribute a "
                                                  "ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                                                  "WHERE i.indrelid = CAST(? AS regclass) AND i.indisprimary"_s,
                                                  {table});
        QStringList columns;
        const QStringList read =
            queryRows(file ? u"SELECT name, type, \"notnull\", coalesce(dflt_value, ''), pk > 0, 0 "
                             "FROM pragma_table_info(?) ORDER BY cid"_s
                           : u"SELECT column_name, data_type, is_nullable = 'NO', coalesce(column_default, ''), "
                             "false, is_identity = 'YES' FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"_s,
                      {table});
        for (const QString &column : read) {
            const QStringList parts = column.split(u'|');
            const QString name = parts.at(0).toLower();
            if (view) {
                columns << name;
                continue;
            }
            const bool key = isTrue(parts.at(4)) || keys.contains(name);
            QString line = name + u' ' + kindOf(parts.at(1), file);
            if (key)
                line += (numbered || isTrue(parts.at(5))) ? u" numbered key"_s : u" key"_s;
            else if (isTrue(parts.at(2)))
                line += u" not null"_s;
            if (!parts.at(3).isEmpty())
                line += u" default "_s + QString(parts.at(3)).remove(u"::text"_s);
            columns << line;
        }
        lines << (view ? u"view "_s : u"table "_s) + table.toLower() + u": "_s + columns.join(u", "_s);
        if (view)
            continue;
        const QStringList indexes =
            queryRows(file ? u"SELECT name, \"unique\", partial, name FROM pragma_index_list(?) WHERE origin = 'c'"_s
                           : u"SELECT c.relname, i.indisunique, i.indpred IS NOT NULL, i.indexrelid FROM pg_index i "
                             "JOIN pg_class c ON c.oid = i.indexrelid "
                             "WHERE i.indrelid = CAST(? AS regclass) AND NOT i.indisprimary"_s,
                      {table});
        for (const QString &index : indexes) {
            const QStringList parts = index.split(u'|');
            const QStringList keyRows =
                queryRows(file ? u"SELECT coalesce(name, ''), coll, \"desc\", \"desc\" = 0 FROM pragma_index_xinfo(?) "
                                 "WHERE key = 1 ORDER BY seqno"_s
                               : u"SELECT pg_get_indexdef(i.indexrelid, k, true), coalesce(co.collname, ''), "
                                 "(i.indoption[k - 1] & 1) <> 0, (i.indoption[k - 1] & 2) <> 0 "
                                 "FROM pg_index i CROSS JOIN generate_series(1, i.indnkeyatts) AS k "
                                 "LEFT JOIN pg_collation co ON co.oid = i.indcollation[k - 1] "
                                 "WHERE i.indexrelid = CAST(? AS oid) ORDER BY k"_s,
                          {parts.at(3)});
            QStringList keys;
            for (const QString &key : keyRows) {
                const QStringList k = key.split(u'|');
                keys << keyOf(k.at(0), k.at(1), isTrue(k.at(2)), isTrue(k.at(3)));
            }
            QString kind = u"index "_s;
            if (isTrue(parts.at(2)))
                kind.prepend(u"partial "_s);
            if (isTrue(parts.at(1)))
                kind.prepend(u"unique "_s);
            lines << kind + parts.at(0).toLower() + u" on "_s + table.toLower() + u": "_s + keys.join(u", "_s);
        }
    }
    lines.sort();
    return lines;
}

} // namespace

// The choice between the SQLite file and a PostgreSQL server, and the two
// engines giving the same schema and the same results.
class tst_engines : public QObject
{
    Q_OBJECT

private slots:
    void connectionString_data()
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

    void connectionString()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        const QString built = Database::connectionStringFor(setting);
        QCOMPARE(built, expected);
        QCOMPARE(Database::engineOf(built),
                 Database::isServerAddress(setting) ? Database::Engine::PostgreSQL : Database::Engine::SQLite);
        QCOMPARE(Database::shownAs(setting), QString(setting).remove(u":secret"_s));
    }

    void bothEnginesMakeTheSameSchema()
    {
        TestHome home;
        QList<QStringList> catalogues;
        for (const QString &where : bothEngines(home)) {
            use(where);
            catalogues << catalogue();
            // Both start with the same words (the setup row and postal codes: tst_database on each engine).
            QCOMPARE(Database::value(u"SELECT count(*) FROM OptOutWords"_s).toInt(), 10);
        }
        Database::close();
        QStringList onFile = catalogues.at(0);
        QStringList onServer = catalogues.at(1);
        QVERIFY(onFile.size() >= 30);
        // What the server has beside the file's schema, on purpose: the version's
        // table (the file keeps it in its header), the inbox's page index (the
        // file's index on the time holds the key already), and reply identifiers
        // unique (several programs may store the same reply at once; the file has
        // one writer at a time).
        for (const QString &serverOnly :
             {u"table tellwaveschema: version integer not null"_s,
              u"index smsreplies_receivedkey on smsreplies: receiveddatetime, smsreplyid"_s})
            QVERIFY2(onServer.removeOne(serverOnly), qPrintable(serverOnly));
        const QString incoming = u"index smsreplies_incoming on smsreplies: (expression)"_s;
        QVERIFY(onFile.contains(incoming));
        onFile.replace(onFile.indexOf(incoming), u"unique partial "_s + incoming);
        onFile.sort();
        // Line by line, so a difference names the table or index.
        for (qsizetype i = 0; i < std::max(onFile.size(), onServer.size()); ++i)
            QCOMPARE(onServer.value(i, u"(missing)"_s), onFile.value(i, u"(missing)"_s));
    }

    void statementsGiveTheSameResultsOnBothEngines_data()
    {
        // Statements as the program writes them (SQLite's dialect); "%SKIP LOCKED%"
        // stands for Database::skipLocked(). The values are bound in order across
        // them. What each gives is the same on both engines: a query its rows, an
        // INSERT INTO of one row its new key, any other statement the rows it changed.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("expected");
        const QString names = u"INSERT INTO Clients (LastName, FirstName) VALUES ('zulu', 'a'), (NULL, 'b'), "
                              "('Émile', 'c'), ('adams', NULL), (NULL, 'd'), ('Adams', 'e')"_s;
        QTest::newRow("names in order, NULLs first")
            << QStringList{names, u"SELECT ClientID FROM Clients "
                                  "ORDER BY LastName COLLATE Names, FirstName COLLATE Names DESC, ClientID DESC"_s}
            << QVariantList{} << QStringList{u"6"_s, u"5"_s, u"2"_s, u"6"_s, u"4"_s, u"3"_s, u"1"_s};
        QTest::newRow("names backwards, NULLs last")
            << QStringList{names,
                           u"SELECT ClientID FROM Clients ORDER BY LastName COLLATE Names DESC, ClientID LIMIT 4"_s}
            << QVariantList{} << QStringList{u"6"_s, u"1"_s, u"3"_s, u"4"_s, u"6"_s};
        QTest::newRow("names in order inside a subquery")
            << QStringList{names,
                           u"SELECT count(*) FROM (SELECT * FROM Clients ORDER BY LastName COLLATE Names LIMIT 2) c "
                           "WHERE c.LastName IS NULL AND c.FirstName <> ')' COLLATE Names"_s}
            << QVariantList{} << QStringList{u"6"_s, u"2"_s};
        // The ordering of the subquery ends with it: the name compared after it is left as written.
        QTest::newRow("names in order inside a subquery, compared after it")
            << QStringList{names, u"SELECT count(*) FROM (SELECT * FROM Clients ORDER BY LastName COLLATE Names) c "
                                  "WHERE c.FirstName <> ')' AND c.LastName = ? COLLATE Names"_s}
            << QVariantList{u"ADAMS"_s} << QStringList{u"6"_s, u"1"_s};
        QTest::newRow("names compared without case")
            << QStringList{names, u"SELECT FirstName FROM Clients WHERE LastName = ? COLLATE Names ORDER BY ClientID"_s,
                           u"SELECT count(*) FROM Clients WHERE upper(LastName) = upper(?)"_s}
            << QVariantList{u"ADAMS"_s, u"émile"_s} << QStringList{u"6"_s, QString(u""_s), u"e"_s, u"1"_s};
        QTest::newRow("names sorted and upper-cased alike")
            << QStringList{u"INSERT INTO Groups (Name) VALUES ('zulu'), ('Émile'), ('adams'), ('Zeta'), ('ernst'), "
                           "('Ångström'), ('Bam')"_s,
                           u"SELECT upper(Name) FROM Groups ORDER BY Name COLLATE Names, GroupID"_s}
            << QVariantList{}
            << QStringList{u"7"_s, u"ADAMS"_s, u"ÅNGSTRÖM"_s, u"BAM"_s, u"ÉMILE"_s, u"ERNST"_s, u"ZETA"_s, u"ZULU"_s};
        QTest::newRow("text found in text") << QStringList{u"SELECT instr(upper(?), ?), instr(?, 'x')"_s}
                                            << QVariantList{u"Ørsted"_s, u"STED"_s, u"abc"_s} << QStringList{u"3|0"_s};
        QTest::newRow("Setup's one row by its place")
            << QStringList{u"UPDATE Setup SET Username = ? WHERE rowid = (SELECT rowid FROM Setup ORDER BY rowid LIMIT 1)"_s,
                           u"SELECT Username, count(*) FROM Setup GROUP BY Username"_s}
            << QVariantList{u"ann"_s} << QStringList{u"1"_s, u"ann|1"_s};
        QTest::newRow("insert or ignore keeps the first")
            << QStringList{u"INSERT OR IGNORE INTO OptOutWords (Word, Lifts) VALUES (?, ?)"_s,
                           u"INSERT OR IGNORE INTO OptOutWords (Word, Lifts) VALUES (?, ?)"_s,
                           u"SELECT Lifts FROM OptOutWords WHERE Word = 'HALT'"_s}
            << QVariantList{u"HALT"_s, 0, u"HALT"_s, 1} << QStringList{u"1"_s, u"0"_s, u"0"_s};
        QTest::newRow("insert or replace replaces")
            << QStringList{u"INSERT OR REPLACE INTO PublicHolidays (HolidayDate, Name) VALUES (?, ?)"_s,
                           u"INSERT OR REPLACE INTO PublicHolidays (HolidayDate, Name) VALUES (?, ?)"_s,
                           u"SELECT Name, IsHoliday FROM PublicHolidays"_s}
            << QVariantList{u"2030-01-01"_s, u"Old"_s, u"2030-01-01"_s, u"New"_s}
            << QStringList{u"1"_s, u"1"_s, u"New|1"_s};
        QTest::newRow("keys grow in insert order")
            << QStringList{u"INSERT INTO Groups (Name) VALUES (?)"_s, u"INSERT INTO Groups (Name) VALUES (?)"_s,
                           u"DELETE FROM Groups WHERE GroupID = 2"_s, u"INSERT INTO Groups (Name) VALUES (?)"_s}
            << QVariantList{u"First"_s, u"Second"_s, u"Third"_s}
            << QStringList{u"key 1"_s, u"key 2"_s, u"1"_s, u"key 3"_s};
        // A run's token, and the mark of the rows it claims, are large numbers.
        QTest::newRow("the next rows claimed")
            << QStringList{u"INSERT INTO SendRuns (Token, Machine, Process, StartedAt, HeartbeatAt) "
                           "VALUES (?, 'here', 1, 's', 'h')"_s,
                           u"INSERT INTO SMSSend (Number) VALUES ('1'), ('2'), ('3')"_s,
                           u"UPDATE SMSSend SET InFlight = ? WHERE SMSSendID IN (SELECT SMSSendID FROM SMSSend "
                           "WHERE Send = 0 AND InFlight = 0 ORDER BY SMSSendID LIMIT 2%SKIP LOCKED%)"_s,
                           u"SELECT Number, InFlight FROM SMSSend ORDER BY SMSSendID"_s}
            << QVariantList{qint64(5'000'000'001), qint64(5'000'000'001)}
            << QStringList{u"key 5000000001"_s, u"3"_s, u"2"_s, u"1|5000000001"_s, u"2|5000000001"_s, u"3|0"_s};
        QTest::newRow("a batch's key is a large number")
            << QStringList{u"INSERT INTO SendBatches (BatchID, QueuedAt, SendAt) VALUES (?, 'q', 's')"_s,
                           u"INSERT INTO SMSSend (Number, BatchID, SendDate) VALUES ('1', ?, '2026-12-07')"_s,
                           u"SELECT BatchID, SendDate || '/' || length(SendDate) FROM SMSSend WHERE SendDate < '2026-12-08'"_s}
            << QVariantList{qint64(4'000'000'000), qint64(4'000'000'000)}
            << QStringList{u"key 4000000000"_s, u"key 1"_s, u"4000000000|2026-12-07/10"_s};
    }

    void statementsGiveTheSameResultsOnBothEngines()
    {
        QFETCH(QStringList, statements);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, expected);
        TestHome home;
        for (const QString &where : bothEngines(home)) {
            use(where);
            QStringList results;
            qsizetype bound = 0;
            try {
                for (QString sql : statements) {
                    sql.replace(u"%SKIP LOCKED%"_s, Database::skipLocked());
                    const QVariantList these = values.mid(bound, sql.count(u'?'));
                    bound += these.size();
                    if (sql.startsWith(u"SELECT"_s))
                        results << queryRows(sql, these);
                    else if (sql.startsWith(u"INSERT INTO"_s) && !sql.contains(u"), ("_s))
                        results << u"key "_s + QString::number(Database::insert(sql, these));
                    else
                        results << QString::number(Database::run(sql, these).numRowsAffected());
                }
            } catch (const AppError &error) {
                QFAIL(qPrintable(u"%1: %2"_s.arg(Database::shownAs(where), error.text())));
            }
            QCOMPARE(results, expected);
        }
        Database::close();
    }

    void aClaimPassesOverRowsAnotherProgramHolds()
    {
        TestHome home;
        const QString server = PostgresCluster::newDatabase();
        use(server);
        Database::run(u"INSERT INTO SMSSend (Number) VALUES ('1'), ('2'), ('3')"_s);
        // Another program has claimed the first row and not yet committed.
        QSqlDatabase other = Database::openNamed(u"other"_s, server);
        QVERIFY(other.transaction());
        QVERIFY(QSqlQuery(other).exec(u"SELECT SMSSendID FROM SMSSend WHERE Number = '1' FOR UPDATE"_s));
        Database::setBusyTimeout(1000);
        use(server);
        try {
            QCOMPARE(Database::run(
                         u"UPDATE SMSSend SET InFlight = 7 WHERE SMSSendID IN (SELECT SMSSendID FROM SMSSend "
                         "WHERE Send = 0 AND InFlight = 0 ORDER BY SMSSendID LIMIT 2%1)"_s.arg(Database::skipLocked()))
                         .numRowsAffected(),
                     2);
        } catch (const AppError &error) {
            QFAIL(qPrintable(error.text()));
        }
        Database::setBusyTimeout(5000);
        QCOMPARE(queryRows(u"SELECT Number FROM SMSSend WHERE InFlight = 7 ORDER BY SMSSendID"_s),
                 (QStringList{u"2"_s, u"3"_s}));
        other.rollback();
        other = QSqlDatabase();
        Database::closeNamed(u"other"_s);
        Database::close();
    }

    void resultsAreReadWholeInsideATransaction()
    {
        TestHome home;
        for (const QString &where : bothEngines(home)) {
            use(where);
            Database::Transaction transaction;
            for (const QString &name : {u"First"_s, u"Second"_s})
                Database::insert(u"INSERT INTO Groups (Name) VALUES (?)"_s, {name});
            // Another statement runs before the rows are read.
            QSqlQuery all = Database::run(u"SELECT Name FROM Groups ORDER BY GroupID"_s);
            Database::run(u"UPDATE Groups SET Name = Name WHERE GroupID = ?"_s, {1});
            QStringList names;
            while (all.next())
                names << all.value(0).toString();
            QCOMPARE(names, (QStringList{u"First"_s, u"Second"_s}));
            transaction.commit();
        }
        Database::close();
    }
};

QTEST_GUILESS_MAIN(tst_engines)
#include "tst_engines.moc"
