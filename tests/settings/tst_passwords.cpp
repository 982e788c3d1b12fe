#include "FileBytes.h"
#include "GuiTestSupport.h"
#include "Raised.h"

#include "data/AppError.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "settings/SetupStore.h"
#include "settings/cRegistry.h"
#include "settings/frmSetup.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Status = SecretStore::Status;

namespace {

const QString ServerA = u"postgresql://ann@dbhost:5432/tellwave"_s;
// Kept under the address without the password written into it.
const QString ServerBTyped = u"postgresql://bob:inline@otherhost:5433/tellwave"_s;
const QString ServerB = u"postgresql://bob@otherhost:5433/tellwave"_s;

QDBusMessage secretService(const QString &path, const QString &method)
{
    return QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, path, u"org.freedesktop.Secret.Service"_s,
                                          method);
}

// Locks the keyring's default collection, as a desktop does when the screen
// locks; with no display its unlock prompt is declined at once.
bool lockKeyring()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<QDBusObjectPath> collection =
        bus.call(secretService(u"/org/freedesktop/secrets"_s, u"ReadAlias"_s) << u"default"_s);
    if (!collection.isValid())
        return false;
    QDBusMessage lock = secretService(u"/org/freedesktop/secrets"_s, u"Lock"_s);
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    return bus.call(lock).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// The database password in the desktop's keyring, or in the settings file
// where there is none. ctest runs this twice: with a keyring daemon of its own
// (tests/support/with-keyring) and with no session bus at all.
class tst_passwords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        keyring = qEnvironmentVariableIsSet("TELLWAVE_TEST_KEYRING");
        // Run any other way, the tests would reach the keyring of whoever runs them.
        QVERIFY2(SecretStore::available() == keyring, keyring ? "no keyring answers on the session bus"
                                                              : "a keyring is on the session bus: run through ctest");
    }

    void init() { home = std::make_unique<TestHome>(); }

    void cleanup()
    {
        for (const QString &server : {ServerA, ServerB})
            SecretStore().remove(server);
        home.reset();
    }

    void secretsRoundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("quotes, signs and letters") << u"pä's \"w\" & #1; ✓"_s;
        QTest::newRow("blanks kept") << u"  two words  "_s;
    }

    void secretsRoundTrip()
    {
        QFETCH(QString, secret);
        const SecretStore store(u"Tellwave tests"_s);
        const QString key = u"postgresql://roundtrip@"_s + QLatin1String(QTest::currentDataTag());
        const auto expected = [this](Status inKeyring) { return int(keyring ? inKeyring : Status::Unavailable); };

        QCOMPARE(int(store.read(key).status), expected(Status::NotFound));
        QCOMPARE(int(store.write(key, secret).status), expected(Status::Done));
        const SecretStore::Answer back = store.read(key);
        QCOMPARE(int(back.status), expected(Status::Done));
        QCOMPARE(back.secret, keyring ? secret : QString());
        QCOMPARE(int(SecretStore(u"Tellwave other"_s).read(key).status), expected(Status::NotFound));
        QCOMPARE(int(store.remove(key).status), expected(Status::Done));
        QCOMPARE(int(store.read(key).status), expected(Status::NotFound));
        QCOMPARE(int(store.remove(key).status), expected(Status::Done));
    }

    // With a keyring the settings file never holds the password; without one it does.
    void savedPasswordGoesToTheStoreInUse()
    {
        SetupStore::save({.database = ServerA, .databasePassword = u" pw-a "_s}, false);
        QCOMPARE(Settings::text(Settings::Key::DatabasePassword), keyring ? QString() : u"pw-a"_s);
        QCOMPARE(fileBytes(cRegistry::hivePath()).contains("pw-a"), !keyring);
        QCOMPARE(SecretStore().read(ServerA).secret, keyring ? u"pw-a"_s : QString());
        QCOMPARE(SetupStore::databasePassword(ServerA), u"pw-a"_s);
    }

    void twoServersKeepTwoPasswords()
    {
        if (!keyring)
            QSKIP("the settings file keeps the one password of the server in use");
        SetupStore::save({.database = ServerA, .databasePassword = u"pw-a"_s}, false);
        SetupStore::save({.database = ServerBTyped, .databasePassword = u"pw-b"_s}, false);
        QCOMPARE(SetupStore::databasePassword(ServerA), u"pw-a"_s);
        QCOMPARE(SetupStore::databasePassword(ServerBTyped), u"pw-b"_s);
        QCOMPARE(SecretStore().read(ServerB).secret, u"pw-b"_s);

        // An emptied box: the server needs no password, and the other keeps its own.
        SetupStore::save({.database = ServerA}, false);
        QCOMPARE(int(SecretStore().read(ServerA).status), int(Status::NotFound));
        QCOMPARE(SetupStore::databasePassword(ServerA), QString());
        QCOMPARE(SetupStore::databasePassword(ServerB), u"pw-b"_s);
    }

    void settingsFilePasswordMovesIntoTheKeyring()
    {
        Settings::store(Settings::Key::Database, ServerA);
        Settings::store(Settings::Key::DatabasePassword, u"from-file"_s);
        for (int start = 1; start <= 2; ++start) {
            QCOMPARE(SetupStore::databasePassword(ServerA), u"from-file"_s);
            QCOMPARE(SecretStore().read(ServerA).secret, keyring ? u"from-file"_s : QString());
            QCOMPARE(Settings::text(Settings::Key::DatabasePassword), keyring ? QString() : u"from-file"_s);
            QCOMPARE(fileBytes(cRegistry::hivePath()).contains("from-file"), !keyring);
        }
    }

    void setupSaysWhereThePasswordIsKept()
    {
        Settings::store(Settings::Key::Database, ServerA);
        Settings::store(Settings::Key::DatabasePassword, u"shown"_s);
        ScriptedMessageBoxes boxes;
        frmSetup window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.findChild<QLabel *>(u"lblPasswordStore"_s)->text(),
                 keyring ? u"Database password kept in the desktop keyring"_s
                         : u"Database password kept in the settings file (no keyring found)"_s);
        QCOMPARE(window.findChild<QLineEdit *>(u"txtDatabasePassword"_s)->text(), u"shown"_s);
        QCOMPARE(boxes.count(), 0);
        const QString name = keyring ? u"frmSetup-keyring"_s : u"frmSetup-no-keyring"_s;
        saveScreenshot(&window, name);
        window.setPalette(darkPalette());
        saveScreenshot(&window, name + u"-dark"_s);
    }

    // Leaves the keyring locked for the rest of the run: last.
    // A keyring that is there but locked is an error with its own words, never
    // a quiet fallback; a password still in the settings file stays there.
    void lockedKeyringIsAnErrorAndTheFileKeepsThePassword()
    {
        if (!keyring)
            QSKIP("needs a keyring to lock");
        SetupStore::save({.database = ServerB, .databasePassword = u"pw-b"_s}, false);
        QVERIFY(lockKeyring());

        Settings::store(Settings::Key::DatabasePassword, u"left-in-file"_s);
        const QString moving = errorOf([] { SetupStore::databasePassword(ServerB); });
        QVERIFY2(moving.contains(u"stays in the settings file"_s) && moving.contains(u"keyring reports \""_s),
                 qPrintable(moving));
        QCOMPARE(Settings::text(Settings::Key::DatabasePassword), u"left-in-file"_s);

        Settings::store(Settings::Key::DatabasePassword, QString());
        const QString reading = errorOf([] { SetupStore::databasePassword(ServerB); });
        QVERIFY2(reading.contains(u"The keyring is locked and was not unlocked"_s), qPrintable(reading));

        const QString saving =
            errorOf([] { SetupStore::save({.database = ServerA, .databasePassword = u"x"_s}, false); });
        QVERIFY2(saving.contains(u"keyring"_s), qPrintable(saving));
        QCOMPARE(Settings::text(Settings::Key::Database), ServerB);
    }

private:
    bool keyring = false;
    std::unique_ptr<TestHome> home;
};

QTEST_MAIN(tst_passwords)
#include "tst_passwords.moc"
