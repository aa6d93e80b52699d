/*
 * Checks the two conversions into temporary files in the data folder: video to MP3, and any audio
 * or video to 16 kHz mono 16-bit PCM WAV. Source media are made once in initTestCase. Each test
 * gets a new data folder whose name contains a space, a log pre-filled with a marker line, a run
 * control and a message-box recorder. A ConversionSurface bundles the log, a status callback
 * appending to m_statuses, the data folder and the run control, and is passed to each conversion.
 * Failure cases swap the converter through PATH for a shell script or an empty folder, and each
 * failure must leave the folder empty with no box and no busy cursor.
 */
#include "media/tempconversion.h"
#include "support/mediamaker.h"
#include "support/gui/messageboxrecorder.h"
#include "support/readonlyfolder.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The closing of every log: a newline, 34 asterisks and a blank line.
const QString closing = u"\n"_s + QString(34, u'*') + u"\n\n"_s;
const QString success = u"Processing completed successfully."_s + closing;

} // namespace

class TestTempConversion : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media; // sources made once
    // Recreated for each test; it holds the data folder and any tools or sources the test makes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash, so file names are appended directly.
    QString m_dataFolder;
    // Holds MemoCMD at the start of each test, showing that a conversion appends after the text
    // already there.
    std::unique_ptr<QPlainTextEdit> m_log;
    std::unique_ptr<RunControl> m_control;
    QStringList m_statuses;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    QString media(const QString &name) const { return m_media.filePath(name); }

    // Holds the log and the control as raw pointers; the test keeps ownership of both.
    ConversionSurface surface()
    {
        return {m_log.get(), [this](const QString &text) { m_statuses << text; }, m_dataFolder,
                m_control.get()};
    }

    QStringList dataEntries() const
    {
        // Hidden and system entries are listed too, so a leftover hidden file would also fail an
        // emptiness check.
        return QDir(m_dataFolder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    static QString convert(bool wav, const ConversionSurface &surface, const QString &source)
    {
        return wav ? ConvertToTempWAV(surface, source) : VideoToTempMP3(surface, source);
    }

    // What a conversion that produced nothing leaves: the status of its kind, no box, no file.
    void verifyNothingMade(bool wav, const QString &source)
    {
        const QStringList expected{u"Converting "_s + QFileInfo(source).fileName() + u"..."_s};
        // A WAV conversion adds an empty status after its Converting line, even when it fails; an
        // MP3 conversion leaves only the Converting line.
        QCOMPARE(m_statuses, wav ? expected + QStringList{QString()} : expected);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(dataEntries(), QStringList());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        // The converter must come from PATH and not from the application's folder, because
        // faultyTool and missingTool change PATH to control which converter runs.
        QVERIFY2(!QFileInfo::exists(QDir(ConverterFolder()).filePath(u"ffmpeg"_s)),
                 "these tests expect the converter from the search path");
        // The last argument is true for the two video containers and false for the two audio
        // files.
        QVERIFY(!MakeMedia(m_media.path(), u"talk.mp4"_s, 2, true).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"clip.mkv"_s, 2, true).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"voice.mp3"_s, 2, false).isEmpty());
        QVERIFY(!MakeMedia(m_media.path(), u"voice.flac"_s, 2, false).isEmpty());
        // A text file with a video extension, used by the not-media rows of badSource.
        QVERIFY(WriteFileBytes(media(u"notes.mp4"_s), "This is a shopping list, not a film.\n"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_dataFolder = m_dir->filePath(u"data folder"_s) + u'/';
        QVERIFY(QDir().mkpath(m_dataFolder));
        m_log = std::make_unique<QPlainTextEdit>();
        m_log->setPlainText(u"MemoCMD"_s);
        m_control = std::make_unique<RunControl>();
        m_statuses.clear();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        m_boxes.reset();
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

    // The window's event loop keeps running under a busy cursor, and the status stays for the caller.
    void mp3FromVideo()
    {
        QFETCH(QString, source);

        int ticks = 0;
        bool busyCursorSeen = false;
        QTimer ticker;
        // An interval of 0 fires whenever the event loop is idle, so ticks are counted only if the
        // conversion keeps the loop running while it waits.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (const QCursor *cursor = QGuiApplication::overrideCursor())
                busyCursorSeen = cursor->shape() == Qt::BusyCursor;
        });
        ticker.start();
        const QString result = VideoToTempMP3(surface(), media(source));
        ticker.stop();

        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        const MediaInfo info = ProbeMedia(result);
        QVERIFY(info.valid);
        QCOMPARE(info.formatName, u"mp3"_s);
        QCOMPARE(info.audioCodec, u"mp3"_s);
        QVERIFY(!info.hasVideo);
        // More than 1.5 s out of the 2 s source shows that the audio was converted whole.
        QVERIFY(info.seconds > 1.5);

        QCOMPARE(m_statuses, QStringList{u"Converting "_s + source + u"..."_s});
        QVERIFY(ticks > 0);
        QVERIFY(busyCursorSeen);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(m_boxes->count(), 0);
        const QString log = m_log->toPlainText();
        // The conversion appends to the existing log text after a newline.
        QVERIFY(log.startsWith(u"MemoCMD\nCommencing processing...\n"_s));
        QVERIFY2(log.endsWith(u'\n' + success), qPrintable(log));
        QCOMPARE(dataEntries(), QStringList{u"temp.mp3"_s});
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

        const QString result = ConvertToTempWAV(surface(), media(source));

        QCOMPARE(result, m_dataFolder + u"temp.wav"_s);
        const MediaInfo info = ProbeMedia(result);
        QCOMPARE(info.formatName, u"wav"_s);
        QCOMPARE(info.audioCodec, u"pcm_s16le"_s);
        // 16000 Hz, one channel and signed 16-bit little-endian PCM, whatever the source, the
        // video included.
        QCOMPARE(info.sampleRate, 16000);
        QCOMPARE(info.channels, 1);
        QVERIFY(!info.hasVideo);
        QCOMPARE(m_statuses, (QStringList{u"Converting "_s + source + u"..."_s, QString()}));
        QCOMPARE(m_boxes->count(), 0);
        QVERIFY(m_log->toPlainText().endsWith(u'\n' + success));
    }

    void oldTempFileReplaced()
    {
        // A stale temp.mp3 is overwritten rather than a numbered name being used.
        QVERIFY(WriteFileBytes(m_dataFolder + u"temp.mp3"_s, "left over from a crash"));

        const QString result = VideoToTempMP3(surface(), media(u"talk.mp4"_s));
        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        QCOMPARE(ProbeMedia(result).audioCodec, u"mp3"_s);
        QCOMPARE(dataEntries(), QStringList{u"temp.mp3"_s});
    }

    void numberedWhenTheNameStaysTaken_data()
    {
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("temp.wav") << QStringList{u"temp.wav"_s} << "temp (2).wav";
        QTest::newRow("and temp (2).wav") << QStringList{u"temp.wav"_s, u"temp (2).wav"_s} << "temp (3).wav";
    }

    // A name that cannot be deleted (here a folder holding a file) gives way to a numbered one.
    void numberedWhenTheNameStaysTaken()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QString, expected);
        for (const QString &name : blocked) {
            // A folder holding a file takes the name, so it cannot be removed as a stale temp
            // file. The next free number is used: temp (2).wav, or temp (3).wav when that name is
            // blocked too.
            QVERIFY(QDir().mkpath(m_dataFolder + name));
            QVERIFY(WriteFileBytes(m_dataFolder + name + u"/keep"_s, {}));
        }

        const QString result = ConvertToTempWAV(surface(), media(u"voice.mp3"_s));
        QCOMPARE(result, m_dataFolder + expected);
        QCOMPARE(ProbeMedia(result).sampleRate, 16000);
        // The blocking folders and their files are left untouched.
        for (const QString &name : blocked)
            QVERIFY(QFileInfo::exists(m_dataFolder + name + u"/keep"_s));
    }

    void sourceUnderTheTempNameIsKept()
    {
        // The source sits at the temp name itself, so the result goes to temp (2).mp3 and the
        // source keeps its size and content.
        const QString source = m_dataFolder + u"temp.mp3"_s;
        QVERIFY(QFile::copy(media(u"voice.mp3"_s), source));
        const qint64 size = QFileInfo(source).size();

        const QString result = VideoToTempMP3(surface(), source);
        QCOMPARE(result, m_dataFolder + u"temp (2).mp3"_s);
        QCOMPARE(QFileInfo(source).size(), size);
        QCOMPARE(ProbeMedia(source).audioCodec, u"mp3"_s);
    }

    void badSource_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<QString>("source");
        QTest::newRow("not media, mp3") << false << "notes.mp4";
        QTest::newRow("not media, wav") << true << "notes.mp4";
        QTest::newRow("missing, mp3") << false << "gone.mp4";
        QTest::newRow("missing, wav") << true << "gone.mp4";
    }

    void badSource()
    {
        QFETCH(bool, wav);
        QFETCH(QString, source);

        QCOMPARE(convert(wav, surface(), media(source)), QString());
        verifyNothingMade(wav, media(source));
        // The converter exits with status 1 both for a file it cannot read and for a missing one.
        QVERIFY(m_log->toPlainText().endsWith(u"Processing failed: the converter exited with status 1."_s +
                                              closing));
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
        // For this scope the folder is made read-only; where that cannot be done, the test is
        // skipped with the given reason.
        ReadOnlyFolder readOnly(m_dataFolder);
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(readOnly.reason()));

        QCOMPARE(convert(wav, surface(), media(u"talk.mp4"_s)), QString());
        verifyNothingMade(wav, media(u"talk.mp4"_s));
        // The file cannot be written, so the log must not report success.
        QVERIFY(!m_log->toPlainText().contains(u"Processing completed successfully."_s));
    }

    void faultyTool_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<QByteArray>("script"); // $last is the output file
        QTest::addColumn<QString>("closingLine");

        // Three rows: a crash after writing part of the output, an empty output with exit 0, and a
        // partial output with exit 1. Each must give an empty result and leave no file, even the
        // empty output whose log reports completion.
        QTest::newRow("crash after writing")
            << false << QByteArray("printf partial > \"$last\"\nkill -SEGV $$\n")
            << "Processing failed: the converter crashed.";
        QTest::newRow("empty file") << true << QByteArray(": > \"$last\"\nexit 0\n")
                                    << "Processing completed successfully.";
        QTest::newRow("partial file, failure") << false << QByteArray("printf partial > \"$last\"\nexit 1\n")
                                               << "Processing failed: the converter exited with status 1.";
    }

    // A stand-in tool on the search path: no real converter can be made to crash on demand.
    void faultyTool()
    {
        QFETCH(bool, wav);
        QFETCH(QByteArray, script);
        QFETCH(QString, closingLine);

        const QString tools = m_dir->filePath(u"tools"_s);
        QVERIFY(QDir().mkpath(tools));
        // for last; do :; done loops over the arguments and leaves the last one in $last, the
        // output path that the conversion passes last.
        QVERIFY(WriteExecutableFile(tools + u"/ffmpeg"_s, "#!/bin/sh\nfor last; do :; done\n" + script));
        // For this scope PATH holds only the tools folder, so this script is the converter that is
        // found.
        ScopedEnvironment path("PATH", tools);

        QCOMPARE(convert(wav, surface(), media(u"talk.mp4"_s)), QString());
        verifyNothingMade(wav, media(u"talk.mp4"_s));
        QVERIFY2(m_log->toPlainText().endsWith(closingLine + closing), qPrintable(m_log->toPlainText()));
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
        const QString empty = m_dir->filePath(u"no tools"_s);
        QVERIFY(QDir().mkpath(empty));
        // PATH names an empty folder, so no converter is found, and the log names the places that
        // were searched.
        ScopedEnvironment path("PATH", empty);

        QCOMPARE(convert(wav, surface(), media(u"talk.mp4"_s)), QString());
        verifyNothingMade(wav, media(u"talk.mp4"_s));
        const QString log = m_log->toPlainText();
        QVERIFY2(log.contains(u"ffmpeg was found neither in "_s), qPrintable(log));
        QVERIFY(log.endsWith(u"Processing failed: the converter could not be started."_s + closing));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        // Each name holds shell syntax that would create a file named PWNED if any part of it were
        // run by a shell.
        QTest::newRow("quotes and $()") << "a \"b\" $(touch PWNED); c.mp4";
        QTest::newRow("backticks, ampersand") << "`touch PWNED` & 'q' | touch PWNED.mp4";
        QTest::newRow("line break") << "first\ntouch PWNED\n.mp4";
    }

    // Names reach the tool as they are: nothing in them runs, and they convert like any other.
    void hostileNames()
    {
        QFETCH(QString, name);
        // The data folder's name holds such syntax too, to cover the output path.
        m_dataFolder = m_dir->filePath(u"data $(touch PWNED) \"x\""_s) + u'/';
        QVERIFY(QDir().mkpath(m_dataFolder));
        const QString source = m_dir->filePath(name);
        QVERIFY(QFile::copy(media(u"talk.mp4"_s), source));

        const QString result = VideoToTempMP3(surface(), source);
        QCOMPARE(result, m_dataFolder + u"temp.mp3"_s);
        QCOMPARE(ProbeMedia(result).audioCodec, u"mp3"_s);
        QCOMPARE(m_statuses, QStringList{u"Converting "_s + name + u"..."_s});

        // Searches the temp folder, the converter folder and the working directory recursively for
        // any entry named PWNED.
        for (const QString &folder : {m_dir->path(), ConverterFolder(), QDir::currentPath()}) {
            QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                QVERIFY2(it.next().section(u'/', -1) != u"PWNED"_s, qPrintable(it.filePath()));
        }
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("wav");
        QTest::addColumn<bool>("destroyControl");
        QTest::newRow("mp3") << false << false;
        QTest::newRow("wav") << true << false;
        QTest::newRow("window gone") << false << true;
    }

    // A conversion of an endless source is stopped part way: the partial file goes, no box, and a
    // second conversion is refused while the first runs.
    void cancel()
    {
        QFETCH(bool, wav);
        QFETCH(bool, destroyControl);

        // The source never ends while the feeder runs: a pipe fed by a second converter.
        const QString source = m_dir->filePath(u"endless.wav"_s);
        // A named pipe as source: reads block until the feeder writes, so the conversion cannot
        // finish on its own.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        QProcess feeder;
        feeder.setStandardInputFile(QProcess::nullDevice());
        // The feeder writes an hour-long sine tone into the pipe at a rate limited by -readrate,
        // and its standard input is the null device.
        feeder.start(QStandardPaths::findExecutable(u"ffmpeg"_s),
                     {u"-v"_s, u"error"_s, u"-readrate"_s, u"10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"sine=duration=3600"_s, u"-ac"_s, u"2"_s, u"-f"_s, u"wav"_s, u"-y"_s, source});
        QVERIFY(feeder.waitForStarted());
        // The guard kills the feeder on every exit path, failed checks included, so the pipe's
        // writer never outlives the test.
        const auto stopFeeder = qScopeGuard([&feeder] {
            feeder.kill();
            feeder.waitForFinished();
        });

        const QString target = m_dataFolder + (wav ? u"temp.wav"_s : u"temp.mp3"_s);
        bool partialSeen = false;
        QString secondResult = u"not tried"_s;
        qsizetype statusesDuringSecond = -1;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        // Runs inside the event loop the conversion keeps going. The first tick tries a second
        // conversion, which must be refused at once; later ticks watch for output and then cancel
        // the run or destroy the control.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (secondResult == u"not tried"_s) {
                const qsizetype before = m_statuses.size();
                secondResult = ConvertToTempWAV(surface(), media(u"voice.mp3"_s));
                // Zero new statuses shows that the refusal comes before any Converting status.
                statusesDuringSecond = m_statuses.size() - before;
            }
            // Give up after a minute rather than hang; partialSeen then fails the test.
            partialSeen = QFileInfo(target).size() > 0;
            if (partialSeen || ticks > 3000) {
                ticker.stop();
                // Destroying the control must stop the run just as cancel does.
                if (destroyControl)
                    m_control.reset();
                else
                    m_control->cancel();
            }
        });
        ticker.start();
        const QString result = convert(wav, surface(), source);

        QVERIFY(partialSeen);
        QCOMPARE(result, QString());
        QCOMPARE(secondResult, QString());
        QCOMPARE(statusesDuringSecond, 0);
        // The partial output is removed after the run stops.
        QCOMPARE(dataEntries(), QStringList());
        QCOMPARE(m_boxes->count(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(m_log->toPlainText().endsWith(u"Processing failed: cancelled."_s + closing));
        const QString converting = u"Converting endless.wav..."_s;
        if (destroyControl) {
            // The window is gone: its status is left alone.
            QCOMPARE(m_statuses, QStringList{converting});
        } else {
            QCOMPARE(m_statuses, (QStringList{converting, QString()}));
            // After a cancel the control is no longer busy, so a new conversion can start at once.
            QVERIFY(!m_control->isBusy());
            // The control is free for the next conversion.
            m_statuses.clear();
            QCOMPARE(ConvertToTempWAV(surface(), media(u"voice.mp3"_s)), m_dataFolder + u"temp.wav"_s);
        }
    }
};

QTEST_MAIN(TestTempConversion)
#include "tst_tempconversion.moc"
