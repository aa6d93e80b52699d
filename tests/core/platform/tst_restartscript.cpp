/*
 * Tests the restart-script helpers. WriteRestartScript writes start.sh into a folder and returns
 * its path. ShellRestartScript and BatchRestartScript build the script text, and
 * StartRestartScript launches a script without waiting for it. The running tests make an
 * executable shell script in m_root that records its own start path in "ran". They then run the
 * restart script and compare "ran" with the executable's encoded path. The quoting rows put
 * characters the shell treats specially into both the folder and the file name.
 */
#include "platform/restartscript.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class RestartScriptTest : public QObject
{
    Q_OBJECT

private:
    // Holds "ran" and every test folder; it lives as long as the test object, so all slots share
    // it.
    QTemporaryDir m_root;

    // A stand-in for the application: it writes the path it was started by into "ran".
    QString makeFakeExecutable(const QString &folder, const QString &name)
    {
        const QString ran = QDir(m_root.path()).filePath(QStringLiteral("ran"));
        // Deleting the old record first means a "ran" left by an earlier row can never satisfy the
        // next comparison.
        QFile::remove(ran);
        const QString path = QDir(folder).filePath(name);
        // printf '%s' writes $0 with no trailing newline, so "ran" equals the encoded path byte
        // for byte only if the script was started by exactly that path.
        const QByteArray body = "#!/bin/sh\nprintf '%s' \"$0\" > '" + QFile::encodeName(ran) + "'\n";
        // The empty string signals failure; callers check it with isEmpty.
        if (!WriteExecutableFile(path, body))
            return {};
        return path;
    }

    QString ran() const { return QDir(m_root.path()).filePath(QStringLiteral("ran")); }

private Q_SLOTS:
    // Each row pairs a folder name with a program name; together they cover blanks, both quote
    // kinds, back-slashes, $ and back-quotes, command separators and comment signs, and a line
    // break.
    void shellScriptStartsTheExecutableWhateverItsPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "apps"
                               << "voxtrel";
        QTest::newRow("blanks") << "My Apps"
                                << "Voxtrel 4";
        QTest::newRow("single quotes") << "it's"
                                       << "o'clock";
        QTest::newRow("double quotes and back-slashes") << "say \"hi\""
                                                        << "back\\slash";
        QTest::newRow("dollar and back-quotes") << "$HOME"
                                                << "$(touch pwned) `touch pwned`";
        QTest::newRow("shell words") << "a; touch pwned &&"
                                     << "| touch pwned #";
        QTest::newRow("line break") << "two\nlines"
                                    << "-starts-with-dash";
    }

    void shellScriptStartsTheExecutableWhateverItsPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, program);
        // The folder names contain no '/', so each row makes exactly one folder directly under
        // m_root.
        const QString dataFolder = QDir(m_root.path()).filePath(folder);
        QVERIFY(QDir().mkpath(dataFolder));
        const QString executable = makeFakeExecutable(dataFolder, program);
        QVERIFY(!executable.isEmpty());

        const QString script = WriteRestartScript(dataFolder, executable);
        // The script name is fixed: start.sh inside the folder it is given.
        QCOMPARE(script, QDir(dataFolder).filePath(QStringLiteral("start.sh")));

        QProcess shell;
        shell.setWorkingDirectory(dataFolder);
        // Running it through /bin/sh means the script file needs no execute bit.
        shell.start(QStringLiteral("/bin/sh"), {script});
        // Allows 30 s; the script sleeps 1 s before exec, as shellScriptLines shows.
        QVERIFY(shell.waitForFinished(30'000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(ReadFileBytes(ran()), QFile::encodeName(executable));
        // A file named pwned would appear in the working folder or in m_root if any part of a name
        // had run as a command.
        QVERIFY(!QFile::exists(QDir(dataFolder).filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(QDir(m_root.path()).filePath(QStringLiteral("pwned"))));
    }

    // Each single quote inside the path becomes '\'', which closes the quote, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    void shellScriptLines()
    {
        QCOMPARE(ShellRestartScript(QStringLiteral("/opt/My Apps/it's/voxtrel")),
                 QByteArray("#!/bin/sh\n"
                            "# This file was created automatically to restart the program.\n"
                            "# It is safe to delete this file.\n"
                            "sleep 1\n"
                            "exec '/opt/My Apps/it'\\''s/voxtrel'\n"));
    }

    // windowsMajor picks the wait command: 10 expects timeout 1, and 5 expects the ping line.
    void batchScriptLines_data()
    {
        QTest::addColumn<int>("windowsMajor");
        QTest::addColumn<QByteArray>("waitLine");
        QTest::newRow("Windows Vista and later") << 10 << QByteArray("timeout 1");
        QTest::newRow("Windows XP") << 5 << QByteArray("ping 192.0.2.2 -n 1 -w 1000 > nul");
    }

    // The expected text turns '/' into '\', wraps the path in double quotes, doubles % (100%
    // becomes 100%%) and ends every line with CRLF.
    void batchScriptLines()
    {
        QFETCH(int, windowsMajor);
        QFETCH(QByteArray, waitLine);
        // '%' would start a variable in a batch file.
        QCOMPARE(BatchRestartScript(QStringLiteral("C:/Program Files/100%/Voxtrel.exe"), windowsMajor),
                 "@ECHO OFF\r\n"
                 "ECHO This file was created automatically to restart the program.\r\n"
                 "ECHO It is safe to delete this file.\r\n" +
                     waitLine + "\r\n\"C:\\Program Files\\100%%\\Voxtrel.exe\"\r\n");
    }

    // start.sh starts out as a link to elsewhere.txt. The writer must replace the link itself,
    // leaving a regular file with the script while the target keeps its bytes.
    void anExistingScriptIsReplacedNeverFollowed()
    {
        const QDir data(m_root.path());
        const QString elsewhere = data.filePath(QStringLiteral("elsewhere.txt"));
        QVERIFY(WriteFileBytes(elsewhere, "keep me"));
        QVERIFY(QFile::link(elsewhere, data.filePath(QStringLiteral("start.sh"))));

        const QString script = WriteRestartScript(data.path(), QStringLiteral("/opt/voxtrel"));
        QVERIFY(!QFileInfo(script).isSymLink());
        QCOMPARE(ReadFileBytes(script), ShellRestartScript(QStringLiteral("/opt/voxtrel")));
        QCOMPARE(ReadFileBytes(elsewhere), QByteArray("keep me"));
    }

    // Skips when ReadOnlyFolder cannot make the folder refuse writes. Otherwise the call must
    // throw RestartScriptError, so reaching QFAIL means no error was raised.
    void aFolderThatRefusesWritesIsReported()
    {
        QTemporaryDir folder;
        ReadOnlyFolder readOnly(folder.path());
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(readOnly.reason()));
        try {
            WriteRestartScript(folder.path(), QStringLiteral("/opt/voxtrel"));
            QFAIL("no error");
        } catch (const RestartScriptError &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(
                message.startsWith(QStringLiteral("Cannot create file \"%1/start.sh\". ").arg(folder.path())),
                qPrintable(message));
        }
    }

    // The script runs detached, so the test polls "ran" for up to 15 s rather than waiting on a
    // process.
    void detachedScriptStartsTheExecutable()
    {
        const QString executable = makeFakeExecutable(m_root.path(), QStringLiteral("voxtrel"));
        const QString script = WriteRestartScript(m_root.path(), executable);
        QVERIFY(StartRestartScript(script, m_root.path()));
        QTRY_COMPARE_WITH_TIMEOUT(ReadFileBytes(ran()), QFile::encodeName(executable), 15'000);
    }
};

QTEST_GUILESS_MAIN(RestartScriptTest)
#include "tst_restartscript.moc"
