#include "jobs/jobcontrol.h"
#include "media/tempconversion.h"
#include "support/mediamaker.h"
#include "support/readonlyfolder.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The trailer every checked log ends with: a newline, a row of 34 asterisks and a blank line.
// Success and failure checks append it to their expected last line.
const QString closing = u"\n"_s + QString(34, u'*') + u"\n\n"_s;
const QString success = u"Processing completed successfully."_s + closing;

// A TCP port on 127.0.0.1 that counts who connects to it.
class ListeningPort
{
public:
    // The address is zeroed, so sin_port is 0 and the system picks a free loopback port, which
    // getsockname then reads back. If bind, listen or getsockname fails, m_port stays 0, and the
    // caller checks for that.
    ListeningPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The same length serves as input to bind and as the in/out size for getsockname.
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ListeningPort() { ::close(m_socket); }
    ListeningPort(const ListeningPort &) = delete;
    ListeningPort &operator=(const ListeningPort &) = delete;

    int port() const { return m_port; }
    // A zero-timeout poll on the listening socket reports POLLIN once a connection waits in the
    // backlog. A connect that was never accepted still counts, and nothing is accepted here.
    bool wasContacted() const
    {
        pollfd waiting{m_socket, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace

class TestTempConversion : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media; // sources made once
    std::unique_ptr<QTemporaryDir> m_dir;
    // Always ends with a slash, so file names are appended directly. Its default name holds a
    // space, and hostileNames replaces it with a name holding quotes and $().
    QString m_dataFolder;
    std::unique_ptr<StringCommandLog> m_log;
    std::unique_ptr<JobControl> m_control;
    // Made from *m_control, so cleanup resets it before m_control.
    std::unique_ptr<JobControl::Scope> m_job;
    QStringList m_statuses;
    QStringList m_failures; // what the conversions reported

    QString media(const QString &name) const { return m_media.filePath(name); }

    // The members in order are the log, the status callback, the data folder and the failure
    // callback. The lambdas capture this and append in arrival order.
    ConversionSurface surface()
    {
        return {m_log.get(), [this](const QString &text) { m_statuses << text; }, m_dataFolder,
                [this](const QString &why) { m_failures << why; }};
    }

    // Hidden and system entries are included, so a leftover temp file of any kind shows up.
    QStringList dataEntries() const
    {
        return QDir(m_dataFolder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Returns the task instead of waiting on it, so stop() can wrap it and act on the controller
    // while it runs.
    QCoro::Task<QString> start(bool wav, const QString &source)
    {
        return wav ? ConvertToTempWAV(surface(), source, *m_control)
                   : VideoToTempMP3(surface(), source, *m_control);
    }

    // One conversion as the job of m_control, waited for here.
    QString convert(bool wav, const QString &source) { return QCoro::waitFor(start(wav, source)); }
    QString mp3(const QString &source) { return convert(false, source); }
    QString wav(const QString &source) { return convert(true, source); }

    QString logText() const { return m_log->text(); }

    // What a conversion that produced nothing leaves: the status of its kind, no file, and one
    // report that names the file and says why.
    void verifyNothingMade(bool wav, const QString &source, const QString &why)
    {
        // WAV conversions add an empty status after "Converting ...", and MP3 conversions do not.
        // For notes.mp4 as WAV, the expected list is {"Converting notes.mp4...", ""}.
        const QString name = QFileInfo(source).fileName();
        const QStringList expected{u"Converting "_s + name + u"..."_s};
        QCOMPARE(m_statuses, wav ? expected + QStringList{QString()} : expected);
        QCOMPARE(dataEntries(), QStringList());
        QCOMPARE(m_failures.size(), 1);
        // The single report must begin with the file name and the fixed phrase, and must carry the
        // expected reason anywhere after it.
        QVERIFY2(m_failures[0].startsWith(name + u" could not be converted: "_s) &&
                     m_failures[0].contains(why),
                 qPrintable(m_failures[0]));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QVERIFY2(!QFileInfo::exists(QDir(ConverterFolder()).filePath(u"ffmpeg"_s)),
                 "these tests expect the converter from the search path");
        // Two-second sources. The last argument is true for the video containers and false for the
        // audio-only files.
        QVERIFY(!MakeMedia(m_media.path(), u"talk.mp4"_s, 2, true).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"clip.mkv"_s, 2, true).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"voice.mp3"_s, 2, false).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"voice.flac"_s, 2, false).isEmpty());
        // Text under a video extension, which ffmpeg rejects with "Invalid data found when
        // processing input" in badSource.
        QVERIFY(WriteFileBytes(media(u"notes.mp4"_s), "This is a shopping list, not a film.\n"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_dataFolder = m_dir->filePath(u"data folder"_s) + u'/';
        QVERIFY(QDir().mkpath(m_dataFolder));
        // The name given here becomes the log's first line, as mp3FromVideo checks.
        m_log = std::make_unique<StringCommandLog>(u"MemoCMD"_s);
        m_control = std::make_unique<JobControl>();
        m_job = std::make_unique<JobControl::Scope>(*m_control);
        m_statuses.clear();
        m_failures.clear();
    }

    void cleanup()
    {
        // Reverse order of creation: the scope before its controller, and the folder last.
        m_job.reset();
        m_control.reset();
        m_log.reset();
        m_dir.reset();
    }

    void mp3FromVideo_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("mp4") << "talk.mp4";
        QTest::newRow("mkv") << "clip.mkv";
    }

    // The event loop keeps running, and the status stays for the caller.
    void mp3FromVideo()
    {
        QFETCH(QString, source);

        // An interval of 0 fires on each pass of the event loop, so ticks > 0 proves the loop kept
        // running inside waitFor.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        const QString result = mp3(media(source));
        ticker.stop();

        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        const MediaInfo info = ProbeMedia(result);
        QVERIFY(info.valid);
        QCOMPARE(info.formatName, u"mp3"_s);
        QCOMPARE(info.audioCodec, u"mp3"_s);
        QVERIFY(!info.hasVideo);
        // Allows slack below the two-second source length.
        QVERIFY(info.seconds > 1.5);

        // Only the "Converting" status is there: the MP3 path leaves it in place, with no trailing
        // empty status.
        QCOMPARE(m_statuses, QStringList{u"Converting "_s + source + u"..."_s});
        QVERIFY(ticks > 0);
        const QString log = logText();
        QVERIFY(log.startsWith(u"MemoCMD\nCommencing processing...\n"_s));
        QVERIFY2(log.endsWith(u'\n' + success), qPrintable(log));
        QCOMPARE(dataEntries(), QStringList{u"temp.mp3"_s});
        QCOMPARE(m_failures, QStringList());
    }

    void wavForAzure_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("mp3") << "voice.mp3";
        QTest::newRow("flac") << "voice.flac";
        QTest::newRow("video") << "talk.mp4";
    }

    void wavForAzure()
    {
        QFETCH(QString, source);

        const QString result = wav(media(source));

        QCOMPARE(result, m_dataFolder + u"temp.wav"_s);
        const MediaInfo info = ProbeMedia(result);
        QCOMPARE(info.formatName, u"wav"_s);
        QCOMPARE(info.audioCodec, u"pcm_s16le"_s);
        // Any source, video included, becomes 16 kHz, one-channel, 16-bit little-endian PCM.
        QCOMPARE(info.sampleRate, 16000);
        QCOMPARE(info.channels, 1);
        QVERIFY(!info.hasVideo);
        // The WAV path ends by emptying the status, which shows as the trailing empty string.
        QCOMPARE(m_statuses, (QStringList{u"Converting "_s + source + u"..."_s, QString()}));
        QVERIFY(logText().endsWith(u'\n' + success));
    }

    void oldTempFileReplaced()
    {
        // A stale temp.mp3 that can be deleted is overwritten rather than sidestepped with a
        // number.
        QVERIFY(WriteFileBytes(m_dataFolder + u"temp.mp3"_s, "left over from a crash"));

        const QString result = mp3(media(u"talk.mp4"_s));
        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        QCOMPARE(ProbeMedia(result).audioCodec, u"mp3"_s);
        // A single entry: no numbered copy was made next to it.
        QCOMPARE(dataEntries(), QStringList{u"temp.mp3"_s});
    }

    void numberedWhenTheNameStaysTaken_data()
    {
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QString>("expected");
        // Each blocked name pushes the result to the next number: one blocked gives "temp
        // (2).wav", two give "temp (3).wav".
        QTest::newRow("temp.wav") << QStringList{u"temp.wav"_s} << "temp (2).wav";
        QTest::newRow("and temp (2).wav") << QStringList{u"temp.wav"_s, u"temp (2).wav"_s} << "temp (3).wav";
    }

    // A name that cannot be deleted (here a folder holding a file) gives way to a numbered one.
    void numberedWhenTheNameStaysTaken()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QString, expected);
        for (const QString &name : blocked) {
            // A non-empty folder under the name cannot be removed like a file, so the name stays
            // taken.
            QVERIFY(QDir().mkpath(m_dataFolder + name));
            QVERIFY(WriteFileBytes(m_dataFolder + name + u"/keep"_s, {}));
        }

        const QString result = wav(media(u"voice.mp3"_s));
        QCOMPARE(result, m_dataFolder + expected);
        QCOMPARE(ProbeMedia(result).sampleRate, 16000);
        // The blocking folders and their contents are left untouched.
        for (const QString &name : blocked)
            QVERIFY(QFileInfo::exists(m_dataFolder + name + u"/keep"_s));
    }

    // The source itself sits under the temp name, so the output must take "temp (2).mp3" and the
    // source's size and contents must not change.
    void sourceUnderTheTempNameIsKept()
    {
        const QString source = m_dataFolder + u"temp.mp3"_s;
        QVERIFY(QFile::copy(media(u"voice.mp3"_s), source));
        const qint64 size = QFileInfo(source).size();

        const QString result = mp3(source);
        QCOMPARE(result, m_dataFolder + u"temp (2).mp3"_s);
        QCOMPARE(QFileInfo(source).size(), size);
        QCOMPARE(ProbeMedia(source).audioCodec, u"mp3"_s);
    }

    void badSource_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("why");
        // ffmpeg's own error texts, which the failure report must carry.
        const QString notMedia = u"Invalid data found when processing input"_s;
        const QString missing = u"No such file or directory"_s;
        QTest::newRow("not media, mp3") << false << "notes.mp4" << notMedia;
        QTest::newRow("not media, wav") << true << "notes.mp4" << notMedia;
        // gone.mp4 is never created.
        QTest::newRow("missing, mp3") << false << "gone.mp4" << missing;
        QTest::newRow("missing, wav") << true << "gone.mp4" << missing;
    }

    void badSource()
    {
        QFETCH(bool, wav);
        QFETCH(QString, source);
        QFETCH(QString, why);

        QCOMPARE(convert(wav, media(source)), QString());
        verifyNothingMade(wav, media(source), why);
        // Both kinds of bad input end with ffmpeg exiting with status 1.
        QVERIFY(logText().endsWith(u"Processing failed: the converter exited with status 1."_s + closing));
    }

    void readOnlyDataFolder_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::newRow("mp3") << false;
        QTest::newRow("wav") << true;
    }

    void readOnlyDataFolder()
    {
        QFETCH(bool, wav);
        // When the folder cannot be made read-only, the test is skipped with the reason
        // ReadOnlyFolder gives.
        ReadOnlyFolder readOnly(m_dataFolder);
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(readOnly.reason()));

        QCOMPARE(convert(wav, media(u"talk.mp4"_s)), QString());
        // The system's error text for writing to the folder must reach the report.
        verifyNothingMade(wav, media(u"talk.mp4"_s), u"Read-only file system"_s);
        // Only the absence of the success line is checked, not a particular closing line.
        QVERIFY(!logText().contains(u"Processing completed successfully."_s));
    }

    void faultyTool_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<QByteArray>("script"); // $last is the output file
        QTest::addColumn<QString>("closingLine");
        QTest::addColumn<QString>("why");

        // Three failures: a crash after writing, an empty output with exit 0, and partial output
        // with exit 1. The empty case still logs success, yet it must count as a failure. In the
        // exit-1 case, the tool's stderr text becomes the reason.
        QTest::newRow("crash after writing")
            << false << QByteArray("printf partial > \"$last\"\nkill -SEGV $$\n")
            << "Processing failed: the converter crashed."
            << "ffmpeg crashed.";
        QTest::newRow("empty file") << true << QByteArray(": > \"$last\"\nexit 0\n")
                                    << "Processing completed successfully."
                                    << "ffmpeg made an empty file.";
        QTest::newRow("partial file, failure")
            << false << QByteArray("printf partial > \"$last\"\necho 'Conversion failed!' >&2\nexit 1\n")
            << "Processing failed: the converter exited with status 1."
            << "Conversion failed!";
    }

    // A stand-in tool on the search path: no real converter can be made to crash on demand.
    void faultyTool()
    {
        QFETCH(bool, wav);
        QFETCH(QByteArray, script);
        QFETCH(QString, closingLine);
        QFETCH(QString, why);

        const QString tools = m_dir->filePath(u"tools"_s);
        QVERIFY(QDir().mkpath(tools));
        // The loop leaves the last argument in $last, which is the output path, and then the row's
        // script runs.
        QVERIFY(WriteExecutableFile(tools + u"/ffmpeg"_s, "#!/bin/sh\nfor last; do :; done\n" + script));
        ScopedEnvironment path("PATH", tools);

        QCOMPARE(convert(wav, media(u"talk.mp4"_s)), QString());
        // In every row the data folder ends up empty, even when partial output had been written.
        verifyNothingMade(wav, media(u"talk.mp4"_s), why);
        QVERIFY2(logText().endsWith(closingLine + closing), qPrintable(logText()));
    }

    void missingTool_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::newRow("mp3") << false;
        QTest::newRow("wav") << true;
    }

    void missingTool()
    {
        QFETCH(bool, wav);
        // An empty folder as the whole PATH. Since initTestCase confirmed the converter folder has
        // no ffmpeg either, none is found.
        const QString empty = m_dir->filePath(u"no tools"_s);
        QVERIFY(QDir().mkpath(empty));
        ScopedEnvironment path("PATH", empty);

        QCOMPARE(convert(wav, media(u"talk.mp4"_s)), QString());
        verifyNothingMade(wav, media(u"talk.mp4"_s), u"ffmpeg was found neither in "_s);
        const QString log = logText();
        QVERIFY2(log.contains(u"ffmpeg was found neither in "_s), qPrintable(log));
        // The log names a start failure, not an exit status.
        QVERIFY(log.endsWith(u"Processing failed: the converter could not be started."_s + closing));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        // Shell quoting, substitution, pipes and a newline. If any were interpreted by a shell, a
        // file named PWNED would appear.
        QTest::newRow("quotes and $()") << "a \"b\" $(touch PWNED); c.mp4";
        QTest::newRow("backticks, ampersand") << "`touch PWNED` & 'q' | touch PWNED.mp4";
        QTest::newRow("line break") << "first\ntouch PWNED\n.mp4";
    }

    // Names reach the tool as they are: nothing in them runs, and they convert like any other.
    void hostileNames()
    {
        QFETCH(QString, name);
        // The output path carries substitution and quotes as well.
        m_dataFolder = m_dir->filePath(u"data $(touch PWNED) \"x\""_s) + u'/';
        QVERIFY(QDir().mkpath(m_dataFolder));
        const QString source = m_dir->filePath(name);
        QVERIFY(QFile::copy(media(u"talk.mp4"_s), source));

        const QString result = mp3(source);
        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        QCOMPARE(ProbeMedia(result).audioCodec, u"mp3"_s);
        // The status repeats the name verbatim, including its line break.
        QCOMPARE(m_statuses, QStringList{u"Converting "_s + name + u"..."_s});

        // Searches the test folder, the converter folder and the working directory recursively.
        // section(u'/', -1) takes the last path component of each entry.
        for (const QString &folder : {m_dir->path(), ConverterFolder(), QDir::currentPath()}) {
            QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                QVERIFY2(it.next().section(u'/', -1) != u"PWNED"_s, qPrintable(it.filePath()));
        }
    }

    void stop_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<bool>("finishNow");
        QTest::newRow("mp3") << false << false;
        QTest::newRow("wav") << true << false;
        QTest::newRow("finish now") << false << true;
    }

    // A conversion of an endless source is stopped part way: the partial file goes and the status
    // is emptied. Finishing now has the conversion over before the call returns.
    void stop()
    {
        QFETCH(bool, wav);
        QFETCH(bool, finishNow);

        // The source never ends while the feeder runs: a pipe fed by a second converter.
        const QString source = m_dir->filePath(u"endless.wav"_s);
        // A named pipe: reads from it block or continue as long as the feeder writes, so the
        // source has no end.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        QProcess feeder;
        feeder.setStandardInputFile(QProcess::nullDevice());
        // A second ffmpeg writes an hour-long stereo sine as WAV into the pipe, paced by
        // -readrate. Its stdin is the null device, so it reads none of the test's input.
        feeder.start(QStandardPaths::findExecutable(u"ffmpeg"_s),
                     {u"-v"_s, u"error"_s, u"-readrate"_s, u"10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"sine=duration=3600"_s, u"-ac"_s, u"2"_s, u"-f"_s, u"wav"_s, u"-y"_s, source});
        QVERIFY(feeder.waitForStarted());
        // Kills and reaps the feeder on any exit from the test, including a failed check that
        // returns early.
        const auto stopFeeder = qScopeGuard([&feeder] {
            feeder.kill();
            feeder.waitForFinished();
        });

        // The file whose growth shows the conversion has started writing.
        const QString target = m_dataFolder + (wav ? u"temp.wav"_s : u"temp.mp3"_s);
        bool partialSeen = false;
        bool over = false;
        bool overInsideFinishNow = false;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        // Fires every 20 ms. After 3000 ticks, about a minute, it acts even if nothing was
        // written.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            // Give up after a minute rather than hang; partialSeen then fails the test.
            partialSeen = QFileInfo(target).size() > 0;
            if (!partialSeen && ticks <= 3000)
                return;
            ticker.stop();
            if (finishNow) {
                // finishNow must bring the conversion to its end before it returns, so over is
                // sampled immediately after the call.
                m_control->finishNow();
                overInsideFinishNow = over;
            } else {
                // stop only asks. The conversion ends later, inside waitFor.
                m_control->stop();
            }
        });
        ticker.start();
        // The wrapper sets over the moment the conversion's task completes, which lets the
        // finishNow branch tell whether that happened within its call.
        const QString result = QCoro::waitFor([&]() -> QCoro::Task<QString> {
            const QString made = co_await start(wav, source);
            over = true;
            co_return made;
        }());

        QVERIFY(partialSeen);
        QCOMPARE(result, QString());
        // On the stop rows overInsideFinishNow is never assigned, so it stays false and matches
        // finishNow.
        QCOMPARE(overInsideFinishNow, finishNow);
        QCOMPARE(dataEntries(), QStringList());
        QVERIFY(logText().endsWith(u"Processing failed: cancelled."_s + closing));
        // Even the MP3 path ends with an empty status when stopped.
        QCOMPARE(m_statuses, (QStringList{u"Converting endless.wav..."_s, QString()}));
        QCOMPARE(m_failures, QStringList()); // a stop is no failure
    }

    // A playlist disguised as a video names a network address: the converter opens nothing but
    // local files, whatever build runs.
    void onlyLocalFilesAreRead()
    {
        ListeningPort listener;
        QVERIFY(listener.port() > 0);
        const QString playlist = m_dir->filePath(u"holiday.mp4"_s);
        // An HLS playlist with a .mp4 name whose segment points at the listener. If ffmpeg fetched
        // it, the poll would see a pending connection.
        QVERIFY(WriteFileBytes(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:" +
                                             QByteArray::number(listener.port()) +
                                             "/segment.ts\n#EXT-X-ENDLIST\n"));

        QCOMPARE(mp3(playlist), QString());
        QVERIFY(!listener.wasContacted());
        // ffmpeg's refusal text for a protocol outside the allowed list.
        QVERIFY2(logText().contains(u"not on whitelist 'file'"_s), qPrintable(logText()));
        QCOMPARE(dataEntries(), QStringList());
    }

    // The tool never takes over the caller's input: a stand-in records how it was called.
    void toolReadsNoInput()
    {
        const QString tools = m_dir->filePath(u"tools"_s);
        QVERIFY(QDir().mkpath(tools));
        const QString recorded = m_dir->filePath(u"arguments"_s);
        QVERIFY(WriteExecutableFile(tools + u"/ffmpeg"_s, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\" >> '" +
                                                              recorded.toUtf8() + "'; done\n"));
        ScopedEnvironment path("PATH", tools);

        mp3(media(u"talk.mp4"_s));
        QFile file(recorded);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList arguments = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype input = arguments.indexOf(u"-i"_s);
        QVERIFY(arguments.contains(u"-nostdin"_s));
        QVERIFY(input > 0);
        // The two arguments just before -i must be "-protocol_whitelist file", as in "...
        // -protocol_whitelist file -i source ...".
        QCOMPARE(arguments.mid(input - 2, 2), (QStringList{u"-protocol_whitelist"_s, u"file"_s}));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTempConversion)
#include "tst_tempconversion.moc"
