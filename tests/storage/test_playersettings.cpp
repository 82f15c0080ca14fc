#include "settingsfile.h"
#include "storage/playersettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <QMetaProperty>

#include <map>
#include <memory>

namespace {
// Every setting of the object, each a child of it.
QList<Setting *> settingsOf(const PlayerSettings &prefs)
{
    return prefs.findChildren<Setting *>(Qt::FindDirectChildrenOnly);
}

QMetaProperty valueOf(const Setting &setting)
{
    const QMetaObject &meta = *setting.metaObject();
    return meta.property(meta.indexOfProperty("value"));
}

// One setting as the tests reach it, by its key in the file: its value read, written and
// followed through Qt's property system, as a widget or QML would.
struct Access {
    QString key;

    Setting &of(const PlayerSettings &prefs) const
    {
        for (Setting *setting : settingsOf(prefs)) {
            if (setting->key() == key) {
                return *setting;
            }
        }
        qFatal("no setting %s", qPrintable(key));
    }
    QVariant get(const PlayerSettings &prefs) const { return valueOf(of(prefs)).read(&of(prefs)); }
    void set(PlayerSettings &prefs, const QVariant &value) const
    {
        QVERIFY(valueOf(of(prefs)).write(&of(prefs), value));
    }
};

Access accessTo(const QString &key)
{
    return {key};
}

// A value for every key that differs from its default, and the text the file holds for it.
const QVariantMap changedValues{{"width", 1024.0},         {"height", 0.0},       {"volume", 0.35},
                                {"darkmode", false},       {"discord", false},    {"isNotificationChecked", false},
                                {"minimizeWindow", false}, {"playOnStart", true}, {"titleToasts", true}};
const QVariantMap changedText{{"width", "1024"},           {"height", "0"},         {"volume", "0.35"},
                              {"darkmode", "false"},       {"discord", "false"},    {"isNotificationChecked", "false"},
                              {"minimizeWindow", "false"}, {"playOnStart", "true"}, {"titleToasts", "true"}};

// The values of a file the player wrote before (fixtures/player.conf), each other than its
// default.
const QVariantMap valuesOfTheFixture{{"width", 1366.0},         {"height", 705.0},    {"volume", 0.35},
                                     {"darkmode", false},       {"discord", false},   {"isNotificationChecked", false},
                                     {"minimizeWindow", false}, {"playOnStart", true}};

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setAll(PlayerSettings &prefs)
{
    for (auto it = changedValues.begin(); it != changedValues.end(); ++it) {
        accessTo(it.key()).set(prefs, it.value());
    }
}
} // namespace

class TestPlayerSettings : public QObject {
    Q_OBJECT

private slots:
    void init() { SettingsFile::replace({}); }

    void isTheFileUnderTheConfigFolder()
    {
        PlayerSettings prefs;
        QCOMPARE(prefs.fileName(), SettingsFile::path());
        QVERIFY(prefs.fileName().endsWith(QStringLiteral("/VARNEL-RADIO/player.conf")));
    }

    // What the file holds when the program starts; what cannot be read counts as absent.
    void readsWhatTheFileHolds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("width absent") << "width" << QVariant() << QVariant(800.0);
        QTest::newRow("width 1024") << "width" << QVariant("1024") << QVariant(1024.0);
        QTest::newRow("width 0, left maximised") << "width" << QVariant("0") << QVariant(0.0);
        QTest::newRow("width not a number") << "width" << QVariant("breit") << QVariant(800.0);
        QTest::newRow("width infinite") << "width" << QVariant("inf") << QVariant(800.0);
        QTest::newRow("height absent") << "height" << QVariant() << QVariant(750.0);
        QTest::newRow("height fractional") << "height" << QVariant(" 600.5 ") << QVariant(600.5);
        QTest::newRow("volume absent") << "volume" << QVariant() << QVariant(1.0);
        QTest::newRow("volume 0.35") << "volume" << QVariant("0.35") << QVariant(0.35);
        QTest::newRow("volume above the track, as stored") << "volume" << QVariant("4") << QVariant(4.0);
        QTest::newRow("volume not a number") << "volume" << QVariant("nan") << QVariant(1.0);
        QTest::newRow("darkmode absent") << "darkmode" << QVariant() << QVariant(true);
        QTest::newRow("darkmode false") << "darkmode" << QVariant("false") << QVariant(false);
        QTest::newRow("darkmode in capitals") << "darkmode" << QVariant("FALSE") << QVariant(false);
        QTest::newRow("darkmode neither") << "darkmode" << QVariant("nein") << QVariant(true);
        QTest::newRow("discord absent") << "discord" << QVariant() << QVariant(true);
        QTest::newRow("discord false") << "discord" << QVariant("false") << QVariant(false);
        QTest::newRow("discord as a number") << "discord" << QVariant("0") << QVariant(true);
        QTest::newRow("notifications absent") << "isNotificationChecked" << QVariant() << QVariant(true);
        QTest::newRow("notifications false") << "isNotificationChecked" << QVariant("false") << QVariant(false);
        QTest::newRow("minimise absent") << "minimizeWindow" << QVariant() << QVariant(true);
        QTest::newRow("minimise false") << "minimizeWindow" << QVariant("false") << QVariant(false);
        QTest::newRow("minimise true") << "minimizeWindow" << QVariant("True") << QVariant(true);
        QTest::newRow("play on start absent") << "playOnStart" << QVariant() << QVariant(false);
        QTest::newRow("play on start true") << "playOnStart" << QVariant("true") << QVariant(true);
        QTest::newRow("play on start neither") << "playOnStart" << QVariant("ja") << QVariant(false);
        QTest::newRow("title toasts absent") << "titleToasts" << QVariant() << QVariant(false);
        QTest::newRow("title toasts true") << "titleToasts" << QVariant("true") << QVariant(true);
        QTest::newRow("title toasts neither") << "titleToasts" << QVariant("1") << QVariant(false);
    }

    void readsWhatTheFileHolds()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        SettingsFile::replace(stored.isValid() ? QVariantMap{{key, stored}} : QVariantMap{});
        PlayerSettings prefs;
        QCOMPARE(accessTo(key).get(prefs), expected);
    }

    // A readable "darkmode" in the file, also one written by an earlier version, is the
    // listener's choice of theme. Without one the desktop's preference stands in: it changes
    // the theme in force but is never stored, and counts no more once the listener chooses.
    void theDesktopsPreferenceStandsInUntilTheListenerChooses_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<bool>("chosen");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("dark stored") << QVariant("true") << true;
        QTest::newRow("light stored") << QVariant("false") << true;
        QTest::newRow("unreadable") << QVariant("nein") << false;
    }

    void theDesktopsPreferenceStandsInUntilTheListenerChooses()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, chosen);
        const QVariantMap file = stored.isValid() ? QVariantMap{{"darkmode", stored}} : QVariantMap{};
        SettingsFile::replace(file);
        PlayerSettings prefs;
        const bool before = prefs.darkmode.value();
        QSignalSpy changes(&prefs.darkmode, &BoolSetting::changed);

        prefs.darkmode.followDefault(!before);
        prefs.darkmode.followDefault(!before);
        QCOMPARE(prefs.darkmode.value(), chosen ? before : !before);
        QCOMPARE(changes.count(), chosen ? 0 : 1);
        prefs.darkmode.followDefault(before);
        QCOMPARE(prefs.darkmode.value(), before);
        QCOMPARE(changes.count(), chosen ? 0 : 2);
        prefs.flush();
        QCOMPARE(SettingsFile::onDisk(), file);

        prefs.darkmode.set(!before);
        prefs.darkmode.followDefault(before);
        QCOMPARE(prefs.darkmode.value(), !before);
        prefs.flush();
        QCOMPARE(SettingsFile::onDisk(), (QVariantMap{{"darkmode", before ? "false" : "true"}}));
    }

    // Every setting's value is a property whose NOTIFY signal tells each real change once, and
    // only its own: the value set again, or the value already in force, stays silent, yet is still
    // stored. What was set is what a new object on the same file reads.
    void eachPropertySignalsItsRealChangesAndOutlivesTheObject_data()
    {
        QTest::addColumn<QString>("key");
        for (auto it = changedValues.begin(); it != changedValues.end(); ++it) {
            QTest::newRow(qPrintable(it.key())) << it.key();
        }
    }

    void eachPropertySignalsItsRealChangesAndOutlivesTheObject()
    {
        QFETCH(QString, key);
        const Access access = accessTo(key);
        const QVariant value = changedValues.value(key);
        auto prefs = std::make_unique<PlayerSettings>();
        const QVariant before = access.get(*prefs);
        QVERIFY(before != value);

        // One spy per setting, to see that a setting signals only through its own.
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (Setting *setting : settingsOf(*prefs)) {
            spies[setting->key()] = std::make_unique<QSignalSpy>(setting, valueOf(*setting).notifySignal());
        }
        const auto verifyOthersSilent = [&] {
            for (const auto &[fileKey, spy] : spies) {
                if (fileKey != key) {
                    QVERIFY2(spy->isEmpty(), qPrintable(fileKey));
                }
            }
        };
        QSignalSpy &changes = *spies[key];

        access.set(*prefs, before);
        QCOMPARE(changes.count(), 0);
        prefs->flush();
        QCOMPARE(SettingsFile::onDisk().value(key), QVariant(before.toString()));

        access.set(*prefs, value);
        QCOMPARE(access.get(*prefs), value);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first(), value);
        access.set(*prefs, value);
        QCOMPARE(changes.count(), 1);
        access.set(*prefs, before);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().first(), before);
        access.set(*prefs, value);
        QCOMPARE(changes.count(), 3);
        verifyOthersSilent();

        spies.clear();
        prefs.reset();
        PlayerSettings reopened;
        QCOMPARE(access.get(reopened), value);
        QCOMPARE(SettingsFile::onDisk(), (QVariantMap{{key, changedText.value(key)}}));
    }

    // The tables above reach every setting declared, each under a key of its own.
    void everySettingIsTestedUnderItsOwnKey()
    {
        PlayerSettings prefs;
        QStringList declared;
        for (const Setting *setting : settingsOf(prefs)) {
            declared.append(setting->key());
        }
        declared.sort();
        QCOMPARE(declared, changedValues.keys());
        QCOMPARE(declared, changedText.keys());
    }

    // Written back by QSettings on a later turn of the event loop, without a flush; a value set
    // again is written too, so the file holds the listener's choice rather than a default.
    void writesBackByItself()
    {
        PlayerSettings prefs;
        prefs.volume.set(0.5);
        prefs.darkmode.set(true);
        QVERIFY(SettingsFile::onDisk().isEmpty());
        QTRY_COMPARE(SettingsFile::onDisk(), (QVariantMap{{"volume", "0.5"}, {"darkmode", "true"}}));
    }

    // The end of the program: after a flush, and after the object goes without one, a fresh
    // reader finds every value in the text the file always had.
    void flushAndTheEndPutEverythingOnDisk()
    {
        PlayerSettings prefs;
        setAll(prefs);
        prefs.flush();
        QCOMPARE(SettingsFile::onDisk(), changedText);

        auto next = std::make_unique<PlayerSettings>();
        for (auto it = changedValues.begin(); it != changedValues.end(); ++it) {
            QCOMPARE(accessTo(it.key()).get(*next), it.value());
        }
        next->width.set(1280);
        next->minimizeOnClose.set(true);
        next.reset();
        QVariantMap expected = changedText;
        expected.insert("width", "1280");
        expected.insert("minimizeWindow", "true");
        QCOMPARE(SettingsFile::onDisk(), expected);
    }

    // A file the player wrote before loads unchanged: every value is read as it was written.
    // Stored again after the file was taken away, the values alone make the same file, byte
    // for byte: the same keys, each value in the same text.
    void aFileFromBeforeLoadsUnchangedAndIsWrittenTheSame()
    {
        const QByteArray before = contentsOf(QStringLiteral(SETTINGS_FIXTURE));
        QVERIFY(!before.isEmpty());
        {
            PlayerSettings defaults;
            for (auto it = valuesOfTheFixture.begin(); it != valuesOfTheFixture.end(); ++it) {
                QVERIFY2(accessTo(it.key()).get(defaults) != it.value(), qPrintable(it.key()));
            }
        }
        QVERIFY(QDir().mkpath(QFileInfo(SettingsFile::path()).path()));
        QFile file(SettingsFile::path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(before), before.size());
        file.close();

        PlayerSettings prefs;
        for (auto it = valuesOfTheFixture.begin(); it != valuesOfTheFixture.end(); ++it) {
            QCOMPARE(accessTo(it.key()).get(prefs), it.value());
        }
        QVERIFY(QFile::remove(SettingsFile::path()));
        for (auto it = valuesOfTheFixture.begin(); it != valuesOfTheFixture.end(); ++it) {
            const Access access = accessTo(it.key());
            access.set(prefs, access.get(prefs));
        }
        prefs.flush();
        QCOMPARE(contentsOf(SettingsFile::path()), before);
    }

    // A write-back that fails is logged; the value stays in force and goes with the next write.
    void aFailedWriteBackIsLoggedAndTheValueWaits()
    {
        SettingsFile::replace({{"darkmode", true}});
        PlayerSettings prefs;
        {
            SettingsFile::FailingWrites failing;
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            prefs.darkmode.set(false);
            QCoreApplication::processEvents();
            QCOMPARE(prefs.darkmode.value(), false);
            QVERIFY_THROWS_EXCEPTION(SettingsWriteError, prefs.flush());
        }
        QCOMPARE(SettingsFile::onDisk(), (QVariantMap{{"darkmode", "true"}}));

        // Writing works again: no trace of the old failure, and what waited is written.
        QTest::failOnWarning(SettingsFile::writeWarning());
        prefs.volume.set(0.25);
        QCoreApplication::processEvents();
        QCOMPARE(SettingsFile::onDisk(), (QVariantMap{{"darkmode", "false"}, {"volume", "0.25"}}));
        prefs.flush();
    }

    void aFailedWriteAtTheEndIsLogged()
    {
        SettingsFile::replace({{"volume", 0.5}});
        auto prefs = std::make_unique<PlayerSettings>();
        prefs->volume.set(0.75);
        {
            SettingsFile::FailingWrites failing;
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            prefs.reset();
        }
        QCOMPARE(SettingsFile::onDisk(), (QVariantMap{{"volume", "0.5"}}));
    }
};

QTEST_GUILESS_MAIN(TestPlayerSettings)
#include "test_playersettings.moc"
