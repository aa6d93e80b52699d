/*
 * Tests DictationContext with a PocketSphinx engine, fed either by a synthesised speech file or by
 * the microphone, and tests LevelMeter on its own. StartAndWait drives the asynchronous start to
 * completion and returns any MicrophoneError it threw. EventLog records every signal in arrival
 * order so the sequence can be checked. A context is built from two factories, one making the
 * engine and one making the audio source for a given PCM format. The level tests feed raw 16 kHz
 * samples straight to LevelMeter and compare the per-tenth-second levels and interference codes.
 */
#include "microphone/audiosource.h"
#include "microphone/microphoneerror.h"
#include "microphone/recognizer.h"
#include "microphone/speechengines.h"
#include "support/scopedenvironment.h"
#include "support/speechmaker.h"

#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the start to its end here; what it threw, or nothing.
std::optional<MicrophoneError> StartAndWait(DictationContext &context)
{
    // Stays empty when start completes. Only MicrophoneError is caught, so any other exception
    // escapes waitFor.
    std::optional<MicrophoneError> failure;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await context.start();
        } catch (const MicrophoneError &error) {
            failure = error;
        }
    }());
    return failure;
}

// Every event of a context, in order, as "Name" or "Name:argument".
struct EventLog
{
    // Every signal except AudioLevel, in arrival order. Levels go to their own list.
    QStringList events;

    explicit EventLog(DictationContext &context)
    {
        // Makes a slot that appends the given name. The name is a string literal, so its pointer
        // stays valid.
        const auto plain = [this](const char *name) {
            return [this, name] { events.append(QLatin1String(name)); };
        };
        QObject::connect(&context, &DictationContext::StartStream, plain("StartStream"));
        QObject::connect(&context, &DictationContext::EndStream, plain("EndStream"));
        QObject::connect(&context, &DictationContext::PhraseStart, plain("PhraseStart"));
        QObject::connect(&context, &DictationContext::FalseRecognition, plain("FalseRecognition"));
        QObject::connect(&context, &DictationContext::Hypothesis,
                         [this](const QString &text) { events.append(u"Hypothesis:"_s + text); });
        QObject::connect(&context, &DictationContext::Recognition,
                         [this](const QString &text) { events.append(u"Recognition:"_s + text); });
        QObject::connect(&context, &DictationContext::AudioLevel,
                         [this](int level) { levels.append(level); });
        QObject::connect(&context, &DictationContext::Interference,
                         [this](int code) { events.append(u"Interference:"_s + QString::number(code)); });
    }

    // Returns the remainder after the prefix. For example, "Recognition:hello world" with prefix
    // "Recognition:" gives "hello world".
    QStringList startingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &event : events)
            if (event.startsWith(prefix))
                found.append(event.mid(prefix.size()));
        return found;
    }

    QList<int> levels;
};

// Raw samples in host byte order, two bytes each, so 16000 samples make 32000 bytes.
QByteArray pcmOf(const std::vector<qint16> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2));
}

} // namespace

class TestRecognizer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Empty if the speech file could not be written, which initTestCase rejects.
    QString m_speech; // "Hello world. This is a test of continuous dictation.", then a second of quiet

    // The source factory ignores the requested format and reads the file as fast as possible, so
    // recognition is not held to real time.
    std::unique_ptr<DictationContext> fileContext(const QString &path, const QString &models)
    {
        return std::make_unique<DictationContext>([models] { return MakePocketSphinxEngine(models); },
                                                  [path](const PcmFormat &) {
                                                      return std::make_unique<FileAudioSource>(
                                                          path, FileAudioSource::Pace::AsFastAsPossible);
                                                  });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_speech = WriteSpeechWav(m_folder.path(), u"said.wav"_s,
                                  u"Hello world. This is a test of continuous dictation."_s);
        QVERIFY(!m_speech.isEmpty());
    }

    // From a file, no audio service at all: phrases, their hypotheses and the level, in order.
    void speechFromAFileIsRecognized()
    {
        auto context = fileContext(m_speech, PocketSphinxModelFolder());
        EventLog log(*context);
        // start returns once listening begins. Recognition goes on afterwards, and the test waits
        // up to a minute for EndStream.
        QCOMPARE(StartAndWait(*context), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(u"EndStream"_s), 60000);

        const QStringList recognized = log.startingWith(u"Recognition:"_s);
        QVERIFY2(recognized.join(u' ').contains(u"hello world"_s), qPrintable(recognized.join(u" | "_s)));
        QVERIFY2(recognized.join(u' ').contains(u"this is a test"_s), qPrintable(recognized.join(u" | "_s)));
        QCOMPARE(log.events.first(), u"StartStream"_s);
        QCOMPARE(log.events.last(), u"EndStream"_s);
        // Each phrase opens with PhraseStart; its hypotheses come before its recognition (the list's
        // indexOf matches a whole event).
        const qsizetype firstPhrase = log.events.indexOf(u"PhraseStart"_s);
        // A regular expression in QStringList::indexOf must match the entire event, hence the
        // trailing ".*".
        const qsizetype firstHypothesis = log.events.indexOf(QRegularExpression(u"Hypothesis:.*"_s));
        const qsizetype firstRecognition = log.events.indexOf(QRegularExpression(u"Recognition:.*"_s));
        QVERIFY2(firstPhrase >= 0 && firstHypothesis > firstPhrase && firstRecognition > firstHypothesis,
                 qPrintable(log.events.join(u" | "_s)));
        // Every PhraseStart ends either in a Recognition or in a FalseRecognition.
        QCOMPARE(log.events.count(u"PhraseStart"_s),
                 recognized.size() + log.events.count(u"FalseRecognition"_s));

        // Ten levels a second, within 0-100: loud while spoken, near nothing in the quiet after.
        QVERIFY(log.levels.size() >= 30);
        QVERIFY(std::all_of(log.levels.begin(), log.levels.end(), [](int l) { return l >= 0 && l <= 100; }));
        QVERIFY2(*std::max_element(log.levels.begin(), log.levels.end()) >= 50, "the meter never moved up");
        // The last level falls in the trailing second of quiet.
        QCOMPARE(log.levels.last(), 0);
    }

    void aMissingModelIsNoRecognizer()
    {
        QTemporaryDir empty;
        // An empty model folder leaves the engine unable to load.
        auto context = fileContext(m_speech, empty.path());
        EventLog log(*context);
        const std::optional<MicrophoneError> failure = StartAndWait(*context);
        QVERIFY(failure);
        QCOMPARE(failure->code(), MicrophoneCode::NoRecognizer);
        QVERIFY2(failure->failureText().contains(u"80045077"_s), qPrintable(failure->failureText()));
        QVERIFY(!context->isListening());
        // Waits so that any late signal would arrive. None does, not even StartStream.
        QTest::qWait(100);
        QVERIFY(log.events.isEmpty());
    }

    // The real microphone, with the sound server pointed at nothing: no service, and no events.
    void aMicrophoneWithoutSoundServerIsNoAudioService()
    {
        // Points the sound server at a socket path that does not exist.
        ScopedEnvironment nowhere("PULSE_SERVER", u"unix:"_s + m_folder.filePath(u"no-server"_s));
        auto context =
            std::make_unique<DictationContext>([] { return MakePocketSphinxEngine(); }, OpenMicrophone);
        const std::optional<MicrophoneError> failure = StartAndWait(*context);
        QVERIFY(failure);
        QCOMPARE(failure->code(), MicrophoneCode::NoAudioService);
        QVERIFY2(failure->failureText().contains(u"80045009"_s), qPrintable(failure->failureText()));
        QVERIFY(!context->isListening());
    }

    // A context dropped while its engine still loads goes without waiting for anything else.
    void aContextGoesWhileItsEngineLoads()
    {
        bool ended = false;
        std::optional<MicrophoneError> failure;
        {
            // The coroutine's task is not kept, and the context is destroyed at the end of the
            // block while start is still pending. ended and failure are checked right after the
            // block with no waiting, so destroying the context must end the pending start with a
            // MicrophoneError by then.
            auto context = fileContext(m_speech, PocketSphinxModelFolder());
            [](DictationContext &c, bool &done, std::optional<MicrophoneError> &f) -> QCoro::Task<> {
                try {
                    co_await c.start();
                } catch (const MicrophoneError &error) {
                    f = error;
                }
                done = true;
            }(*context, ended, failure);
        }
        QVERIFY(ended);
        QVERIFY(failure);
    }

    void levelAndInterference_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("interference");
        // One second is 16000 samples at the meter's rate.
        const int second = 16000;
        std::vector<qint16> zeros(3 * second, 0);
        std::vector<qint16> fullScale(second);
        for (size_t i = 0; i < fullScale.size(); ++i)
            fullScale[i] = (i / 20) % 2 ? 32767 : -32768;
        std::vector<qint16> moderate(second);
        for (size_t i = 0; i < moderate.size(); ++i)
            moderate[i] = (i / 20) % 2 ? 3277 : -3277; // -20 dBFS
        // Three seconds of silence, then one second at -20 dBFS.
        std::vector<qint16> deadThenSpeech = zeros;
        deadThenSpeech.insert(deadThenSpeech.end(), moderate.begin(), moderate.end());

        // Silence reports code 2 once two seconds have passed. When the signal returns, code 0
        // follows.
        QTest::newRow("dead input: no signal after two seconds") << pcmOf(zeros) << 0 << QList<int>{2};
        QTest::newRow("clipped: too loud") << pcmOf(fullScale) << 100 << QList<int>{3};
        QTest::newRow("-20 dBFS: no trouble") << pcmOf(moderate) << 67 << QList<int>{};
        QTest::newRow("signal back: none again") << pcmOf(deadThenSpeech) << 67 << QList<int>{2, 0};
    }

    void levelAndInterference()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(int, level);
        QFETCH(QList<int>, interference);
        LevelMeter meter(16000);
        QList<int> levels, codes;
        // Fed in awkward pieces: the judgement is per tenth of a second, whatever arrives.
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        const size_t count = size_t(pcm.size() / 2);
        // Pieces of 777 samples never line up with the 1600-sample tenths. One second is 20 full
        // pieces, 15540 samples, plus a piece of 460.
        for (size_t at = 0; at < count; at += 777)
            meter.add(
                std::span<const qint16>(samples + at, std::min<size_t>(777, count - at)),
                [&](int l) { levels.append(l); }, [&](int c) { codes.append(c); });
        // One level per 1600 samples, a tenth of a second at 16 kHz. For example, 64000 samples
        // give 40 levels, and a trailing partial tenth gives none.
        QCOMPARE(levels.size(), int(count / 1600));
        QCOMPARE(levels.last(), level);
        QCOMPARE(codes, interference);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestRecognizer)
#include "tst_recognizer.moc"
