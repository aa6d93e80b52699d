/*
 * Runs the main window and language chooser on a German desktop with the shipped language files
 * copied into a temporary executable folder. Restarts go through a replaced detached starter that
 * only counts them, so after choosing French the test opens a fresh window on the same folders,
 * the way a restarted application would find them. Each test gets a new window from init and loses
 * it in cleanup.
 */
#include "localisation/languageids.h"
#include "localisation/translateform.h"
#include "platform/restartscript.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Runs with LANG=de_DE.UTF-8, as a German user's desktop does, beside the shipped language files.
class GermanDisplayTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every window the test opens, so a language saved by one window is found by the
    // next.
    QTemporaryDir m_exe;
    QTemporaryDir m_config;
    std::unique_ptr<TAppForm> m_form;
    // Counts calls to the detached starter set in initTestCase, which launches nothing and reports
    // success.
    int m_restarts = 0;

    // A missing key is the first thing a new user meets: the box's title is looked up.
    QString credentialsBoxTitle()
    {
        MessageBoxRecorder boxes;
        m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
        m_form->Edit9->clear();
        m_form->Translate1->trigger();
        const bool ended = QTest::qWaitFor([this] { return !m_form->isJobRunning(); });
        // Anything but a finished job with exactly one box yields an empty title, which fails the
        // caller's comparison.
        return ended && boxes.count() == 1 ? boxes.last().title : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QDir languages(m_exe.filePath(QStringLiteral("Languages")));
        QVERIFY(QDir().mkpath(languages.path()));
        // Copies each shipped language file into the Languages folder of the executable folder
        // later passed to OpenTestWindow.
        QDirIterator shipped(QStringLiteral(VOXTREL_SHIPPED_LANGUAGES), QDir::Files);
        while (shipped.hasNext()) {
            const QString file = shipped.next();
            QVERIFY(QFile::copy(file, languages.filePath(QFileInfo(file).fileName())));
        }
        SetDetachedStarter([this](const QString &, const QStringList &, const QString &) {
            ++m_restarts;
            return true;
        });
    }

    // Clears the starter set in initTestCase once all tests have run.
    void cleanupTestCase() { SetDetachedStarter({}); }

    void init() { m_form = OpenTestWindow(m_exe.path(), m_config.path()); }
    void cleanup() { m_form.reset(); }

    void displayLanguageIsGerman() { QCOMPARE(UserDisplayLanguage(), 1031); }

    void messagesSpeakGerman() { QCOMPARE(credentialsBoxTitle(), QStringLiteral("ZUGANGSDATEN")); }

    void chooserSpeaksGerman()
    {
        TTranslateForm chooser(m_form.get());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Sprache"));
        QCOMPARE(chooser.Label1->text(), QStringLiteral("Sprache der Benutzeroberfläche:"));
        QCOMPARE(chooser.BitBtn2->text(), QStringLiteral("Abbrechen"));
        // Language names in the list stay in English while the chooser's own texts are German.
        QCOMPARE(chooser.ComboBox1->currentText(), QStringLiteral("German"));
        QCOMPARE(chooser.RichEdit1->toPlainText(), QStringLiteral("Voxtrel-Team"));
    }

    void choosingFrenchRestartsInFrench()
    {
        {
            // Kept in its own scope so the chooser and recorder are destroyed before the window is
            // replaced.
            TTranslateForm chooser(m_form.get());
            chooser.ComboBox1->setCurrentIndex(chooser.ComboBox1->findText(QStringLiteral("French")));
            MessageBoxRecorder boxes;
            boxes.setNextAnswer(ResultYes);
            QTest::mouseClick(chooser.BitBtn1, Qt::LeftButton);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("Anwendung jetzt neu starten?"));
            QCOMPARE(boxes.last().title, QStringLiteral("Bestätigung"));
            QCOMPARE(boxes.last().captions, (QStringList{"Ja", "Nein"}));
            // Answering Yes runs the restart exactly once through the counting starter.
            QCOMPARE(m_restarts, 1);
        }

        // The restarted application, on the same German desktop.
        m_form = OpenTestWindow(m_exe.path(), m_config.path());
        // The chosen French now wins over the German desktop.
        QCOMPARE(credentialsBoxTitle(), QStringLiteral("IDENTIFIANTS"));
        TTranslateForm chooser(m_form.get());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Langue"));
        QCOMPARE(chooser.ComboBox1->currentText(), QStringLiteral("French"));
    }
};

QTEST_MAIN(GermanDisplayTest)
#include "tst_germandisplay.moc"
