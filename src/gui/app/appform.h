#pragma once

#include "app/identity.h"
#include "app/pagebuilders.h"
#include "platform/httpclient.h"

#include <QMainWindow>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class FileDialog;
class TChecker;
class TNewVer;
class JobControl;
class SettingsStore;
struct SettingKey;
struct AudioPiece;
class AudioPieceFolder;
struct AzureInput;
struct AzureRecognition;
struct IBMJobEnding;
class WaveAudioDevice;
class DictationContext;

// The main window: menus, toolbar, the five tabs and the status bar.
// Members carry the names the rest of the application knows the controls by.
class TAppForm : public QMainWindow
{
    Q_OBJECT

public:
    // Throws VersionInfoError when the executable has no version block.
    explicit TAppForm(const AppLocations &locations = AppLocations::forThisProcess(),
                      QWidget *parent = nullptr);
    ~TAppForm() override;

    const AppIdentity &identity() const { return m_identity; }

    // Panel 0 of the status bar: the one place for status texts.
    void setStatusText(const QString &text);
    QString statusText() const;

    enum Page
    {
        PageIBM = 0,
        PageAzure = 1,
        PageOpenAI = 2,
        PageDeepgram = 3,
        PageDictation = 4
    };
    int activePage() const;
    // The cloud tab of a page 0-3; nullptr for the dictation page.
    const CloudTab *cloudTab(int page) const;

    // How the cloud engines reach their services; tests point them at a local fake.
    void setHttpClientOptions(const HttpClient::Options &options) { m_httpOptions = options; }
    // How the update check and the feedback form reach the maker's service; tests point them at a fake.
    void setMakerClientOptions(const HttpClient::Options &options) { m_makerOptions = options; }
    // Where recordings go and where the speech model lies; empty means the user's desktop and the
    // installed English model. Tests point them elsewhere.
    struct MicrophoneOptions
    {
        QString desktopFolder;
        QString modelFolder;
    };
    void setMicrophoneOptions(const MicrophoneOptions &options) { m_microphoneOptions = options; }
    bool DictationStarted() const { return m_dictationStarted; }
    bool isJobRunning() const;
    // Files dropped on the window or named on the command line: every audio-file box gets the
    // last path, kept whole.
    void takeDroppedFiles(const QStringList &paths);
    // Set by Stop, cleared when the next job starts.
    bool StopRequested() const;

    // Menu commands
    QAction *Load1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *Settings1 = nullptr;
    QAction *Record1 = nullptr;
    QAction *Translate1 = nullptr;
    QAction *ConvertVideotoAudioBeforeUploading1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *UpdateNotifications1 = nullptr;
    QAction *Language1 = nullptr;
    QAction *SendFeedback1 = nullptr;
    QAction *About1 = nullptr;

    // Toolbar
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton6 = nullptr;

    QTabWidget *PageControl2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPlainTextEdit *MemoCMD = nullptr;

    // Cloud tabs, by page
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr,
              *Edit12 = nullptr;
    QPlainTextEdit *MemoIBM = nullptr, *MemoAzure = nullptr, *MemoOpenAI = nullptr, *MemoDeepgram = nullptr;

    // Dictation page
    QPlainTextEdit *MemoDictation = nullptr;
    QListWidget *lstHypotheses = nullptr;
    QProgressBar *VUMeter = nullptr;

    QTimer *TimerChecker = nullptr;

public Q_SLOTS:
    // Text output and editing (textcommands.cpp)
    void Load1Click();
    void Save1Click();
    void U1Click();
    void C1Click();
    void C2Click();
    void P1Click();
    void D1Click();
    void S1Click();
    void Copy1Click();
    void CopyAll1Click();

    // Remembered controls (settingsbinding.cpp)
    void Edit1Change();
    void Edit2Change();
    void Edit5Change();
    void Edit6Change();
    void Edit8Change();
    void Edit9Change();
    void Edit12Change();
    void ComboBox1Change();
    void ComboBox2Change();

    // Conversion jobs (jobframe.cpp)
    void Translate1Click();
    void ToolButton6Click();

    void Settings1Click();
    void Help2Click();
    void Button11Click();
    void Button4Click();
    void Exit1Click();
    void PageControl2Change();
    // microphone/recording.cpp: Record toggles by ToolButton4's image index
    void Record1Click();
    // microphone/dictation.cpp: the recognizer's events that show on the dictation tab
    void SpSharedRecoContextPhraseStart();
    void SpSharedRecoContextHypothesis(const QString &text);
    void SpSharedRecoContextRecognition(const QString &text);
    void SpSharedRecoContextAudioLevel(int level);
    void SpSharedRecoContextInterference(int code);
    // languagecommands.cpp: the chooser, and the choice kept for the next start
    void Language1Click();
    void SetLanguageFile(const QString &Filename);
    // makercommands.cpp: the update check and its switch, the feedback form, the about box
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void SendFeedback1Click();
    void About1Click();

public:
    // The engines' jobs (one file per engine). Each runs on by itself until its last message;
    // the window waits for none of them.
    QCoro::Task<> ConvertUsingIBM();
    QCoro::Task<> ConvertUsingAzure();
    QCoro::Task<> ConvertUsingOpenAI();
    QCoro::Task<> ConvertUsingDeepgram();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate(const AppLocations &locations);
    void buildMenus();
    QFrame *buildToolBar();
    QTabWidget *buildPages();
    QWidget *buildHiddenBottom();
    void buildStatusBar();
    void bindCommands();
    void setAudioFileBoxes(const QString &path);

    // languagecommands.cpp: loads the language file, after the settings
    void chooseLanguage();

    // textcommands.cpp: the file dialogs, PopupMenu2 on the result boxes, PopupMenu1 on the hypotheses
    void buildTextCommands();
    QPlainTextEdit *activeResultBox() const;

    // jobframe.cpp: the steps every engine shares. A job may use `this` after a wait: the window
    // ends its job (JobControl::finishNow) before it closes or goes away.
    class JobRun;
    enum class TranscriptTrim
    {
        None,
        BlanksAtBothEnds
    };
    bool checkCredentials(const QList<QLineEdit *> &boxes, QLineEdit *keyBox, const QString &message);
    // "File not found!" (a folder is no file) and "File read error!", each in its box.
    bool checkFileExists(const QString &path);
    bool checkFileReadable(const QString &path);
    // The file checked, a video converted to MP3 when the option asks for it, and checked
    // readable: the path to upload, or an empty text when the job must end.
    QCoro::Task<QString> prepareUpload(JobRun &job, QString path);
    // A temporary MP3 or WAV of the source, or an empty text when the job must end (stopped, or
    // the failure already reported).
    enum class TempAudio
    {
        Mp3,
        Wav
    };
    QCoro::Task<QString> convertToTemp(JobRun &job, QString source, TempAudio kind);
    // A conversion that made nothing: the status emptied, Convert back, then the reason in a box.
    void reportConversionFailure(JobRun &job, const QString &failure);
    // The request's transcript in the result box, or what went wrong in a box; then idle again.
    QCoro::Task<> showResultOf(JobRun &job, QPlainTextEdit *resultBox, QCoro::Task<QString> request,
                               TranscriptTrim trim);
    // How a request step ends on the window, each leaving the busy state: the transcript and
    // "Finished"; "Invalid server response!"; an error box under "ERROR"; "Stopped".
    void showTranscript(JobRun &job, QPlainTextEdit *resultBox, const QString &transcript);
    void showInvalidResponse(JobRun &job, QPlainTextEdit *resultBox);
    void showJobError(JobRun &job, QPlainTextEdit *resultBox, const QString &message);
    void showJobStopped(JobRun &job, QPlainTextEdit *resultBox);
    HttpProgressCallback uploadProgressReporter();

    // openaiengine.cpp
    std::optional<QString> openAITemperature();
    bool confirmOpenAIUploadSize(const QString &path);

    // ibmengine.cpp
    // The lines in MemoIBM, the status, the beep or the box; then idle again.
    void showIBMEnding(JobRun &job, const IBMJobEnding &ending);

    // azureengine.cpp
    // The locale code of a language-list item: its text before the first blank.
    static QString AzureDilKoduBul(const QString &item);
    // A region that is not one plain host label: the settings shown, Edit5 focused, a warning.
    bool checkAzureRegion();
    // The file checked; anything but a 16 kHz mono PCM WAV converted to one; checked readable.
    QCoro::Task<QString> prepareAzureUpload(JobRun &job, QString path);
    QCoro::Task<QString> convertForAzure(JobRun &job, QString source);
    // The audio as pieces the service takes: the file itself when short enough, else pieces cut
    // into `folder` (`chosen` names the user's file). Empty when the job must end.
    QCoro::Task<QList<AudioPiece>> cutForAzure(JobRun &job, std::optional<AudioPieceFolder> &folder,
                                               QString path, QString chosen);
    QCoro::Task<> recognizeWithAzure(JobRun &job, AzureInput input, QList<AudioPiece> pieces);
    void showAzureOutcome(JobRun &job, const AzureRecognition &recognition, const QList<AudioPiece> &pieces);

    // deepgramengine.cpp

    // microphone/recording.cpp
    void buildRecording();
    void showRecordButton(bool recording);
    // Stops, saves and closes the device; the file boxes get the recording when it is usable.
    void stopRecording(bool reportFailure);
    QString desktopFolder() const;
    // microphone/dictation.cpp: the start sequence, run when the dictation tab is chosen
    void buildDictation();
    QCoro::Task<> startDictation();
    void dockDictationPanels(bool dictating);

    // settingsbinding.cpp: load "settings.ini" (and the keys) into the controls, then write on change
    void loadSettings();
    void bindSettings();
    QWidget *settingControl(const SettingKey &setting) const;
    void showSetting(const SettingKey &setting, const QString &value);
    // Values from the file at start, and keys from the secret store when it answers.
    void showSettings(const QList<std::pair<QString, QString>> &values);
    // Writes the value of the remembered control with that objectName.
    void storeSetting(const QString &control);
    // Stores what is still pending (the key boxes' last values) before the window goes.
    void flushSettings();

    AppIdentity m_identity;
    std::array<CloudTab, 4> m_cloudTabs;
    DictationPage m_dictation;
    QLabel *m_statusPanel = nullptr;
    QProgressBar *m_uploadProgress = nullptr;
    SettingsStore *m_settingsStore = nullptr; // "settings.ini" and the keys
    bool m_fillingSettings = false;
    HttpClient::Options m_httpOptions;
    JobControl *m_jobControl = nullptr; // the one Stop of the running job
    FileDialog *OpenDialog1 = nullptr;
    FileDialog *SaveDialog1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;

    // The microphone: recording and dictation
    MicrophoneOptions m_microphoneOptions;
    WaveAudioDevice *m_waveAudio = nullptr;
    QString m_recordingPath; // chosen when recording starts, so the sound goes to disk at once
    QTimer *m_recordingClock = nullptr;
    QLabel *m_recordingTime = nullptr;
    qint64 m_recordingStartedMs = 0;
    DictationContext *SpSharedRecoContext = nullptr;
    QLabel *m_interference = nullptr;
    bool m_dictationStarted = false; // never reset once set
    bool m_dictationStarting = false;
    bool m_closing = false;
    // makercommands.cpp: the application's registry key, the one check of this process, its pop-up
    QString registryPath() const;
    QString m_userConfigFolder;
    HttpClient::Options m_makerOptions;
    TChecker *m_checker = nullptr;
    TNewVer *m_updatePopup = nullptr;

public:
    TChecker *checker() const { return m_checker; }
    TNewVer *updatePopup() const { return m_updatePopup; }
};
