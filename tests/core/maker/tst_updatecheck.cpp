/*
 * Tests the start-up update check against a fake service on loopback. Each test builds a CheckRun,
 * which holds a settings file in its own temporary folder, a fixed day and stubbed environment
 * callbacks. The test scripts the HTTPS and HTTP answers for the check path, runs the checker to
 * completion and then inspects three things: the requests sent, the values written back under
 * "Settings/", and the returned CheckResult. Together the tests pin down the daily start count,
 * when a version notice is due, the separate important notice, HTTP as the retry after a dropped
 * HTTPS connection, and failures that leave the stored state unchanged.
 */
#include "maker/answertext.h"
#include "maker/updatecheck.h"
#include "support/makerfake.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// FakeReply must be a registered metatype before QTest::addColumn<FakeReply> can use it as a data
// column in failuresLeaveEverythingAsItWas_data.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// requests() counts the requests to this path over both schemes, so one HTTPS attempt plus one
// HTTP retry counts as 2.
const QByteArray CheckPath = QByteArrayLiteral("/php/check2.php");
const QByteArray DownloadUrl = QByteArrayLiteral("https://www.kestrova.com/download/voxtrel-4.3.exe");
// A fixed day keeps the stored "LastUpdateCheck" text predictable, and dailyCount derives its
// earlier days from it with addDays.
const QDate Today(2024, 5, 2);

// A reply whose connection drops before any answer. Only this kind of HTTPS failure is shown to
// lead to the HTTP retry: an ERROR answer over HTTPS is taken as final and gets no retry.
FakeReply dropped()
{
    FakeReply reply;
    reply.drop = FakeReply::Drop::BeforeReply;
    return reply;
}

// One start of the application as far as the check goes: its registry key in a folder of its
// own, a fixed day, and the maker's service on loopback.
class CheckRun
{
public:
    // Removed with its contents when the CheckRun goes, so every CheckRun starts with no stored
    // settings.
    QTemporaryDir folder;
    MakerFake fake;
    QStringList notices;
    // When set, the machine id callback throws, and the tests check how the checker carries on
    // without an id.
    bool guidFails = false;

    QString registryPath() const { return folder.filePath(QStringLiteral("KESTROVA/Voxtrel.conf")); }

    // Runs one checker on fixed environment values, which firstStartOfADay expects word for word
    // in the request body. It blocks until the coroutine completes. If the checker reports that it
    // did not finish, run only warns and still returns its result, so the test's own checks
    // decide.
    CheckResult run(const QDate &day = Today)
    {
        CheckEnvironment environment;
        environment.caption = QStringLiteral("KESTROVA - Voxtrel");
        environment.versionText = QStringLiteral("4.2");
        environment.registryPath = registryPath();
        environment.client = fake.clientOptions();
        // The day is captured by copy, so the callback returns the same value however often the
        // checker asks.
        environment.today = [day] { return day; };
        // Reads guidFails when the checker calls it, not when run starts, so a test sets the flag
        // before run.
        environment.machineGuid = [this] {
            if (guidFails)
                throw std::runtime_error("no machine id");
            return QStringLiteral("0f3c55d2-8a41-4e6b-9d07-c2b1a4e8f650");
        };
        environment.osDescription = [] {
            return QStringLiteral("Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)");
        };
        environment.localeName = [] { return QStringLiteral("de-DE"); };
        // Notices are collected here instead of being shown, so tests can compare their exact text
        // and count.
        environment.showNotice = [this](const QString &notice) { notices.append(notice); };
        TChecker checker(environment);
        // waitFor spins an event loop until the task ends, which lets the fake server's replies
        // arrive on the same thread.
        QCoro::waitFor(checker.Run());
        if (!checker.finished())
            qWarning("the check did not finish");
        return checker.result();
    }

    // Writes into the same native-format file the checker reads, under the "Settings/" group, to
    // set up the state of earlier starts before run.
    void store(const QString &name, const QString &value)
    {
        QSettings settings(registryPath(), QSettings::NativeFormat);
        settings.setValue(QStringLiteral("Settings/") + name, value);
    }
    // Uses DateText, the same formatting the checker writes, so a stored day compares equal to
    // today's text.
    void storeDay(const QDate &day, int count)
    {
        store(QStringLiteral("LastUpdateCheck"), DateText(day));
        store(QStringLiteral("LastUpdateCheckCount"), QString::number(count));
    }
    // Opens a fresh QSettings on each call so it sees what the checker wrote; an absent key gives
    // an invalid QVariant, which tests use to prove nothing was written.
    QVariant stored(const QString &name) const
    {
        return QSettings(registryPath(), QSettings::NativeFormat).value(QStringLiteral("Settings/") + name);
    }
    int requests() const { return int(fake.requestsTo(CheckPath).size()); }
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With nothing stored, one request goes out and the first answer of the day is recorded as
    // count 1.
    void firstStartOfADay()
    {
        CheckRun start;
        start.fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        const CheckResult result = start.run();

        QCOMPARE(start.requests(), 1);
        // The form fields are compared in order, with the environment's values exactly as run set
        // them.
        QCOMPARE(MakerFake::decodedFields(start.fake.https().lastRequest().body),
                 (QStringList{"cmd=check", "appname=KESTROVA - Voxtrel", "version=4.2",
                              "os=Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)",
                              "local=de-DE", "guid=0f3c55d2-8a41-4e6b-9d07-c2b1a4e8f650"}));
        QCOMPARE(start.stored(QStringLiteral("LastUpdateCheck")).toString(), DateText(Today));
        QCOMPARE(start.stored(QStringLiteral("LastUpdateCheckCount")).toString(), QStringLiteral("1"));
        QCOMPARE(start.stored(QStringLiteral("CurrentVersion")).toString(), QStringLiteral("4.3"));
        // The address is stored scrambled. The next check shows the host name is not in it as
        // plain text, and UnscrambleText restores the exact address.
        const QString url = start.stored(QStringLiteral("CurrentURL")).toString();
        QVERIFY(!url.contains(QStringLiteral("kestrova")));
        QCOMPARE(UnscrambleText(url), QString::fromLatin1(DownloadUrl));

        QVERIFY(result.updateAvailable);
        QCOMPARE(result.serverVersion, QStringLiteral("4.3"));
        QCOMPARE(result.downloadAddress, QString::fromLatin1(DownloadUrl));
        // No "ShowUpdate" was stored, yet the result carries 1, so notices are on unless switched
        // off.
        QCOMPARE(result.showUpdate, 1);
        QVERIFY(start.notices.isEmpty());
    }

    // Rows trace the count: 3 stored today gives a request and 4 with a notice. 4 stored gives a
    // request and 5 without a notice. 5 stored sends nothing and keeps 5 and the old day.
    void dailyCount_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("notice");
        QTest::newRow("fourth answer today") << 0 << 3 << true << 4 << true;
        QTest::newRow("fifth answer: counted, no notice") << 0 << 4 << true << 5 << false;
        QTest::newRow("sixth start: nothing asked") << 0 << 5 << false << 5 << false;
        // A stored day other than today restarts the count at 1, however high it was.
        QTest::newRow("yesterday with 9 starts over") << 1 << 9 << true << 1 << true;
    }

    void dailyCount()
    {
        QFETCH(int, daysAgo);
        QFETCH(int, storedCount);
        QFETCH(bool, asks);
        QFETCH(int, count);
        QFETCH(bool, notice);
        CheckRun start;
        start.fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        start.storeDay(Today.addDays(-daysAgo), storedCount);

        const CheckResult result = start.run();
        QCOMPARE(start.requests(), asks ? 1 : 0);
        QCOMPARE(start.stored(QStringLiteral("LastUpdateCheckCount")).toString(), QString::number(count));
        // The day is rewritten only when a request was made; otherwise the stored day stays as it
        // was.
        QCOMPARE(start.stored(QStringLiteral("LastUpdateCheck")).toString(),
                 DateText(asks ? Today : Today.addDays(-daysAgo)));
        // The server offers "4.3" against "4.2" in every row, so updateAvailable stands for
        // whether the notice was due.
        QCOMPARE(result.updateAvailable, notice);
    }

    // Checks the notice rule on its own, without a network: the server text is compared with
    // "4.2", with the notice setting and the day's count.
    void noticeOnlyForAnotherNumberedVersion_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("showUpdate");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("due");
        QTest::newRow("newer") << "4.3" << 1 << 1 << true;
        QTest::newRow("same") << "4.2" << 1 << 1 << false;
        // A lower version is also due, so the rule asks for a different version, not a newer one.
        QTest::newRow("older also counts") << "4.1" << 1 << 1 << true;
        // These rows show that a suffix of letters, an empty text or dots alone never make a
        // notice due.
        QTest::newRow("letters") << "4.3b" << 1 << 1 << false;
        QTest::newRow("empty") << "" << 1 << 1 << false;
        QTest::newRow("only dots") << ".." << 1 << 1 << false;
        // The last two rows switch the notice off by setting, or by the count reaching 5, while
        // the version still differs.
        QTest::newRow("notices off") << "4.3" << 0 << 1 << false;
        QTest::newRow("fifth of the day") << "4.3" << 1 << 5 << false;
    }

    void noticeOnlyForAnotherNumberedVersion()
    {
        QFETCH(QString, server);
        QFETCH(int, showUpdate);
        QFETCH(int, count);
        QFETCH(bool, due);
        QCOMPARE(UpdateNoticeDue(server, QStringLiteral("4.2"), showUpdate, count), due);
    }

    // With notices switched off, nothing is sent, the day is never recorded, and the address comes
    // from the stored scrambled value.
    void notificationsOffAskNothing()
    {
        CheckRun start;
        start.fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        start.store(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
        start.store(QStringLiteral("CurrentURL"),
                    ScrambleText(QStringLiteral("https://www.kestrova.com/old")));
        const CheckResult result = start.run();
        QCOMPARE(start.requests(), 0);
        QCOMPARE(result.showUpdate, 0);
        QVERIFY(!result.updateAvailable);
        QCOMPARE(result.downloadAddress, QStringLiteral("https://www.kestrova.com/old")); // the stored one
        QVERIFY(!start.stored(QStringLiteral("LastUpdateCheck")).isValid());
    }

    // The important text is shown on the fifth answer of the day and with an unchanged version,
    // both cases in which the version notice is not due.
    void importantNoticeAtEveryAcceptedAnswer()
    {
        CheckRun start;
        start.fake.answerBoth(
            CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.2", DownloadUrl, "<b>Please update</b>")));
        start.storeDay(Today, 4); // the fifth: no version notice, but the important one still
        const CheckResult result = start.run();
        QCOMPARE(start.notices, QStringList{"<b>Please update</b>"});
        QVERIFY(!result.updateAvailable);

        // A notice of blanks alone is not shown, even with a newer version on offer.
        CheckRun blank;
        blank.fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl, "   ")));
        blank.run();
        QVERIFY(blank.notices.isEmpty());
    }

    // "asked" counts the requests: the ERROR answer came over HTTPS and ends the check there,
    // while a drop and then a 500 use both schemes.
    void failuresLeaveEverythingAsItWas_data()
    {
        QTest::addColumn<FakeReply>("https");
        QTest::addColumn<FakeReply>("http");
        QTest::addColumn<int>("asked");
        // The important tag inside an ERROR answer is not shown either, as the empty notices check
        // below confirms.
        QTest::newRow("answer begins with ERROR")
            << MakerFake::ok("ERROR: database\r\n<important>x</important>") << MakerFake::ok("unused") << 1;
        QTest::newRow("both transports fail") << dropped() << FakeReply::text(500, "oops") << 2;
    }

    void failuresLeaveEverythingAsItWas()
    {
        QFETCH(FakeReply, https);
        QFETCH(FakeReply, http);
        QFETCH(int, asked);
        CheckRun start;
        start.fake.answer(HttpsFake::Scheme::Https, CheckPath, https);
        start.fake.answer(HttpsFake::Scheme::Http, CheckPath, http);
        // A count of 2 stored for today must survive both failures unchanged.
        start.storeDay(Today, 2);
        const CheckResult result = start.run();
        QCOMPARE(start.requests(), asked);
        QCOMPARE(start.stored(QStringLiteral("LastUpdateCheckCount")).toString(), QStringLiteral("2"));
        QVERIFY(!start.stored(QStringLiteral("CurrentVersion")).isValid());
        QVERIFY(start.notices.isEmpty());
        QVERIFY(!result.updateAvailable);
    }

    void droppedHttpsIsRetriedOverHttp()
    {
        CheckRun start;
        start.fake.answer(HttpsFake::Scheme::Https, CheckPath, dropped());
        start.fake.answer(HttpsFake::Scheme::Http, CheckPath,
                          MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl, {}, "\r")));
        const CheckResult result = start.run();
        QCOMPARE(start.fake.http().requestCount(), 1);
        // The retry sends the very same form body over HTTP.
        QCOMPARE(start.fake.http().lastRequest().body, start.fake.https().lastRequest().body);
        QVERIFY(result.updateAvailable);
        QCOMPARE(result.downloadAddress, QString::fromLatin1(DownloadUrl));
    }

    // Without a machine id the request is still sent, with an empty guid field. Over HTTPS the
    // answer is then ignored and no day is recorded.
    void machineIdFailure()
    {
        // The answer is not used...
        CheckRun overHttps;
        overHttps.guidFails = true;
        overHttps.fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        QVERIFY(!overHttps.run().updateAvailable);
        QVERIFY(MakerFake::decodedFields(overHttps.fake.https().lastRequest().body).contains("guid="));
        QVERIFY(!overHttps.stored(QStringLiteral("LastUpdateCheck")).isValid());

        // ...unless it came by the retry, which clears the failure mark.
        CheckRun overHttp;
        overHttp.guidFails = true;
        overHttp.fake.answer(HttpsFake::Scheme::Https, CheckPath, dropped());
        overHttp.fake.answer(HttpsFake::Scheme::Http, CheckPath,
                             MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        QVERIFY(overHttp.run().updateAvailable);
    }

    void oddAnswers()
    {
        // LF line ends, gzip, the version line without its tag
        CheckRun untagged;
        // The answer is gzip-compressed and uses LF line ends. Its first line lacks the version
        // tag, so no version is read, but the url tag on the next line still is.
        untagged.fake.answerBoth(CheckPath, MakerFake::gzipped("4.3\n<url>" + DownloadUrl + "</url>\n"));
        CheckResult result = untagged.run();
        QVERIFY(!result.updateAvailable);
        QCOMPARE(untagged.stored(QStringLiteral("CurrentVersion")).toString(), QString());
        QCOMPARE(result.downloadAddress, QString::fromLatin1(DownloadUrl));

        // one line only: the address keeps the stored one, nothing read from missing lines
        CheckRun short_;
        // Set up an earlier stored address, so the test can see it kept when the answer has no url
        // line.
        short_.store(QStringLiteral("CurrentURL"),
                     ScrambleText(QStringLiteral("https://www.kestrova.com/old")));
        short_.fake.answerBoth(CheckPath, MakerFake::ok("<version>4.3</version>"));
        result = short_.run();
        QVERIFY(result.updateAvailable);
        QCOMPARE(result.downloadAddress, QStringLiteral("https://www.kestrova.com/old"));

        // a hostile answer: a script address and a notice of a megabyte are only data here
        CheckRun hostile;
        // A notice of one megabyte reaches showNotice in full, and a script address comes back as
        // given. The check itself neither filters nor trims them.
        const QByteArray huge(1024 * 1024, 'A');
        hostile.fake.answerBoth(CheckPath,
                                MakerFake::ok(MakerFake::checkAnswer("4.3", "javascript:alert(1)", huge)));
        result = hostile.run();
        QCOMPARE(result.downloadAddress, QStringLiteral("javascript:alert(1)"));
        QCOMPARE(hostile.notices.value(0).size(), huge.size());
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
