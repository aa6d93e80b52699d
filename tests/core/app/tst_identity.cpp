/*
 * Tests where data and shipped files are found, and where the application's identity comes from.
 * ChooseDataFolder returns the executable folder with a single trailing slash when it is usable;
 * otherwise it returns, and creates, the company/product folder under the config folder. A chk.tmp
 * already present in the executable folder counts against using it and is left untouched.
 * ShippedFilePath prefers a file beside the executable, then the share folder under the executable
 * folder's parent. ReadAppIdentity draws the names and version from the running binary's version
 * block.
 */
#include "app/identity.h"
#include "support/readonlyfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class IdentityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writableExecutableFolderIsTheDataFolder()
    {
        QTemporaryDir exe, config;
        const QString folder = ChooseDataFolder(exe.path(), config.path(), QStringLiteral("KESTROVA"),
                                                QStringLiteral("Voxtrel"));
        QCOMPARE(folder, exe.path() + QLatin1Char('/'));
        QVERIFY2(!QFileInfo::exists(exe.filePath(QStringLiteral("chk.tmp"))), "the probe file must be gone");
        // Nothing may be created in the user folder once the executable folder is chosen.
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void trailingDelimiterIsNotDoubled()
    {
        QTemporaryDir exe, config;
        QCOMPARE(ChooseDataFolder(exe.path() + QLatin1Char('/'), config.path(), QStringLiteral("K"),
                                  QStringLiteral("V")),
                 exe.path() + QLatin1Char('/'));
    }

    void leftoverProbeSendsDataToTheUserFolder()
    {
        QTemporaryDir exe, config;
        QFile probe(exe.filePath(QStringLiteral("chk.tmp")));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write("left behind");
        probe.close();

        const QString folder = ChooseDataFolder(exe.path(), config.path(), QStringLiteral("KESTROVA"),
                                                QStringLiteral("Voxtrel"));
        QCOMPARE(folder, config.path() + QStringLiteral("/KESTROVA/Voxtrel/"));
        QVERIFY(QFileInfo(folder).isDir());
        // Somebody else's file is left alone.
        QVERIFY(probe.open(QIODevice::ReadOnly));
        QCOMPARE(probe.readAll(), QByteArray("left behind"));
    }

    void readOnlyExecutableFolderSendsDataToTheUserFolder()
    {
        QTemporaryDir exe, config;
        ReadOnlyFolder readOnly(exe.path());
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(readOnly.reason()));

        // Once the folder is truly read-only, IsFolderWritable must report false, and the data
        // goes to the company/product folder under config.
        QVERIFY(!IsFolderWritable(exe.path()));
        const QString folder = ChooseDataFolder(exe.path(), config.path(), QStringLiteral("KESTROVA"),
                                                QStringLiteral("Voxtrel"));
        QCOMPARE(folder, config.path() + QStringLiteral("/KESTROVA/Voxtrel/"));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void existingUserFolderIsReused()
    {
        QTemporaryDir exe, config;
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("KESTROVA/Voxtrel")));
        // The temporary QFile creates an empty chk.tmp, which rules out the executable folder, so
        // the user folder that mkpath already made is returned as is.
        QFile(exe.filePath(QStringLiteral("chk.tmp"))).open(QIODevice::WriteOnly);
        QCOMPARE(ChooseDataFolder(exe.path(), config.path(), QStringLiteral("KESTROVA"),
                                  QStringLiteral("Voxtrel")),
                 config.path() + QStringLiteral("/KESTROVA/Voxtrel/"));
    }

    void shippedFilesAreFoundBesideTheExecutableThenInTheSharedFolder()
    {
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        const QString shared = prefix.filePath(QStringLiteral("share/voxtrel"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(shared + QStringLiteral("/Languages")));
        const QString beside = bin + QStringLiteral("/license.txt");
        const QString installed = shared + QStringLiteral("/license.txt");

        QCOMPARE(ShippedFilePath(bin, QStringLiteral("license.txt")), beside); // nowhere
        // Languages exists only under the share folder, so that path is returned.
        QCOMPARE(ShippedFilePath(bin, QStringLiteral("Languages")), shared + QStringLiteral("/Languages"));
        // Trace: first only the installed license exists, and the shared path is returned; then
        // the file beside the executable is created too, and it wins over the shared one.
        for (const QString &path : {installed, beside}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QCOMPARE(ShippedFilePath(bin, QStringLiteral("license.txt")), path);
        }
    }

    void identityComesFromTheVersionBlock()
    {
        QTemporaryDir exe, config;
        // The test binary's own path supplies the version block, and the two temporary folders
        // play the executable and config folders.
        const AppLocations locations{QCoreApplication::applicationFilePath(), exe.path(), config.path()};
        const AppIdentity identity = ReadAppIdentity(locations);
        QCOMPARE(identity.companyName, QStringLiteral("KESTROVA"));
        QCOMPARE(identity.productName, QStringLiteral("Voxtrel"));
        QCOMPARE(identity.caption, QStringLiteral("KESTROVA - Voxtrel"));
        QCOMPARE(identity.versionText, QStringLiteral("4.2"));
        // The writable temporary executable folder becomes the data folder, just as in the first
        // test.
        QCOMPARE(identity.dataFolder, exe.path() + QLatin1Char('/'));
    }
};

QTEST_GUILESS_MAIN(IdentityTest)
#include "tst_identity.moc"
