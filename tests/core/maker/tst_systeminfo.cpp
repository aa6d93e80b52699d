/*
 * Checks the facts that describe the running system. FormatOsDescription builds the description
 * from a name, version numbers and word size. PrettyNameFromOsRelease reads the name from
 * os-release text. GetMachineGuid turns a machine-id file into a stable identifier. Test files
 * live in a QTemporaryDir that is removed when each test ends.
 */
#include "maker/systeminfo.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describesTheSystemInTheServicesForm()
    {
        QCOMPARE(FormatOsDescription(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), 6, 1, 0, true),
                 QStringLiteral("Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"));
        QCOMPARE(FormatOsDescription(QStringLiteral("Linux"), 5, 15, 7, false),
                 QStringLiteral("Linux (Version 5.15, Build 7, 32-bit Edition)"));

        // The live description is only checked for its shape, since the name and the numbers vary
        // from host to host.
        const QString running = GetOsDescription();
        QVERIFY2(
            QRegularExpression(QStringLiteral(R"(^.+ \(Version \d+\.\d+, Build \d+, (64|32)-bit Edition\)$)"))
                .match(running)
                .hasMatch(),
            qPrintable(running));
    }

    void distributionNameFromOsRelease_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("name");
        QTest::newRow("pretty name, quoted")
            << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux "
                          "12 (bookworm)\"\nID=debian\n")
            << "Debian GNU/Linux 12 (bookworm)";
        // PRETTY_NAME is preferred; without it NAME is used, and quotes around the value are
        // optional.
        QTest::newRow("name only, unquoted") << QByteArray("NAME=Alpine\nID=alpine\n") << "Alpine";
        // Empty os-release text gives the fallback name 'Linux'.
        QTest::newRow("nothing") << QByteArray() << "Linux";
    }

    void distributionNameFromOsRelease()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, name);
        QCOMPARE(PrettyNameFromOsRelease(osRelease), name);
    }

    void machineGuidIsDerivedNeverTheRawId()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("machine-id"));
        const QByteArray id = "4f2a8c0e91d34b7cb6a5e0d2c7f81e39";
        // The trailing newline in the file must not change the result, as the comparison with
        // MachineGuidFromId on the bare id below shows.
        WriteFileBytes(file, id + '\n');

        const QString guid = GetMachineGuid(file);
        // The result has the layout of a version 4 UUID: a 4 opens the third group and 8, 9, a or
        // b opens the fourth.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        QCOMPARE(GetMachineGuid(file), guid); // stable
        const QString bare = QString(guid).remove(QLatin1Char('-'));
        // Neither the first nor the last eight characters of the id appear in the result, so the
        // id is not copied into it.
        QVERIFY(!bare.contains(QString::fromLatin1(id.left(8))) &&
                !bare.contains(QString::fromLatin1(id.right(8))));
        // A different id gives a different result, and deriving from the id directly matches
        // reading it from the file.
        QVERIFY(MachineGuidFromId("00000000000000000000000000000001") != guid);
        QCOMPARE(MachineGuidFromId(id), guid);
    }

    void machineGuidWithoutAMachineIdIsEmpty()
    {
        QTemporaryDir dir;
        // A missing file, or one holding only a newline, gives a null string rather than an error.
        QCOMPARE(GetMachineGuid(dir.filePath(QStringLiteral("absent"))), QString());
        const QString empty = dir.filePath(QStringLiteral("empty"));
        WriteFileBytes(empty, "\n");
        QCOMPARE(GetMachineGuid(empty), QString());
    }

    void machineIdThatIsNoIdIsAnError()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("machine-id"));
        WriteFileBytes(file, "not-a-machine-id-at-all-really!!");
        // Content that is not an id throws MachineGuidError instead of returning a value.
        QVERIFY_THROWS_EXCEPTION(MachineGuidError, GetMachineGuid(file));
    }
};

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
