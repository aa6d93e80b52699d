// Dictation latency: from the end of a phrase said into the microphone to its line in
// MemoDictation, over ten phrases; prints each, the median and the worst. Needs the sound server
// of tests/support/with-pulseaudio.sh, whose microphone is a pipe:
//
//   sh tests/support/with-pulseaudio.sh build/bench/dictation_latency

#include "app/appform.h"
#include "support/gui/messageboxrecorder.h"
#include "support/microphonefeeder.h"
#include "support/speechmaker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>

namespace {

// Seconds from the start of the samples to the end of the last sound louder than a whisper.
double speechEnd(const QByteArray &pcm)
{
    // The bytes are read as 16-bit samples at 16000 per second, one channel; an odd trailing byte
    // is dropped by the halving.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    qsizetype last = pcm.size() / 2;
    // Walks back over trailing samples quieter than 300; for example, 32000 bytes whose sound
    // stops at sample 12000 give 0.75 s, and silent or empty input gives 0.
    while (last > 0 && std::abs(samples[last - 1]) < 300)
        --last;
    return double(last) / 16000;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, since that is when the platform plugin is chosen; the form
    // then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *const phrases[] = {
        "Hello world.",
        "This is a test of continuous dictation.",
        "The weather is nice today.",
        "Please call me later.",
        "I would like a cup of tea.",
        "We meet at the station.",
        "Open the window please.",
        "The book is on the table.",
        "Thank you very much.",
        "See you tomorrow morning.",
    };
    MicrophoneFeeder microphone;
    if (!microphone.isOpen())
        return 1;
    QTemporaryDir exeFolder, configFolder;
    MessageBoxRecorder boxes;
    TAppForm form(
        AppLocations{QCoreApplication::applicationFilePath(), exeFolder.path(), configFolder.path()});
    form.show();
    form.PageControl2->setCurrentIndex(TAppForm::PageDictation);
    // Waits up to 60 s for either dictation or a message box; the second test tells which one
    // ended the wait, and the box's text becomes the error.
    if (!QTest::qWaitFor([&] { return form.DictationStarted() || boxes.count() > 0; }, 60000) ||
        !form.DictationStarted()) {
        std::fprintf(stderr, "dictation did not start: %s\n",
                     boxes.count() ? qPrintable(boxes.last().text) : "no answer");
        return 1;
    }
    QTest::qWait(1000);

    std::vector<double> latencies;
    for (const char *phrase : phrases) {
        const QByteArray speech = SpeechSamples(QString::fromLatin1(phrase), QStringLiteral("slt"), 0);
        // Two seconds of silence at 16 kHz, 16-bit (16000 × 2 × 2 bytes), played after each phrase
        // so its end is followed by quiet.
        const QByteArray quiet(16000 * 2 * 2, '\0');
        const double endsAfter = speechEnd(speech);
        // An empty document already counts one block, so a first line would not raise blockCount;
        // wasEmpty switches the check below to the text itself.
        const int linesBefore = form.MemoDictation->blockCount();
        const bool wasEmpty = form.MemoDictation->toPlainText().isEmpty();
        const double playedBefore = microphone.secondsPlayed();
        microphone.say(speech + quiet);
        QElapsedTimer clock;
        clock.start();
        // The moment the last sound of the phrase has gone into the pipe.
        double saidAt = -1;
        // Polls every millisecond until the feeder has played past this phrase's last loud sample,
        // counted from playedBefore; saidAt is seconds on the same clock as the latency.
        while (saidAt < 0)
            if (microphone.secondsPlayed() - playedBefore >= endsAfter)
                saidAt = double(clock.nsecsElapsed()) / 1e9;
            else
                QTest::qWait(1);
        const bool arrived = QTest::qWaitFor(
            [&] {
                return wasEmpty ? !form.MemoDictation->toPlainText().isEmpty()
                                : form.MemoDictation->blockCount() > linesBefore;
            },
            10000);
        // When nothing arrived this is roughly the 10 s timeout; it is printed but kept out of the
        // statistics.
        const double latency = double(clock.nsecsElapsed()) / 1e9 - saidAt;
        const QString line = form.MemoDictation->document()->lastBlock().text();
        std::printf("%-45s %s %.3f s  \"%s\"\n", phrase, arrived ? "after" : "NOT in 10 s;", latency,
                    qPrintable(line));
        if (arrived)
            latencies.push_back(latency);
        // Lets the trailing silence finish, so the next phrase's playedBefore and line count start
        // from a quiet pipe.
        while (microphone.isSaying())
            QTest::qWait(10);
    }
    if (latencies.empty())
        return 1;
    std::sort(latencies.begin(), latencies.end());
    // Odd count: the middle value; even count, say 4 values, the mean of sorted entries 1 and 2.
    const double median = latencies.size() % 2
                              ? latencies[latencies.size() / 2]
                              : (latencies[latencies.size() / 2 - 1] + latencies[latencies.size() / 2]) / 2;
    std::printf("phrases: %zu of 10; median %.3f s, worst %.3f s\n", latencies.size(), median,
                latencies.back());
    return 0;
}
