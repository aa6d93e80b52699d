/*
 * Builds the main window in code: menus, a toolbar of flat buttons, four cloud-service tabs plus a
 * dictation tab, a hidden console and button strip, and a status bar with an upload gauge. The
 * constructor builds in a fixed order, because bindCommands and the later steps connect to widgets
 * and actions that the earlier builders stored in members. Toolbar and panel buttons run menu
 * actions through runMenuCommand, so an action's enabled state also governs its buttons. Closing
 * the window ends the job, the update check and any recording; destroying it also ends the
 * dictation.
 */
#include "app/appform.h"

#include "app/endpoints.h"
#include "app/icons.h"
#include "app/languagelists.h"
#include "dialogs/webpage.h"
#include "jobs/jobcontrol.h"
#include "maker/updatecheck.h"
#include "microphone/recognizer.h"
#include "microphone/waveaudiodevice.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The client area, excluding the menu bar, whose height is added when the window is sized.
constexpr QSize ClientAreaSize(823, 493);

// The toolbar strip: a soft vertical gradient behind flat buttons.
class GradientStrip : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // The gradient runs from the Light colour at the top to the Button colour at the bottom. A
        // Mid line on the last row marks the strip's lower edge.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, palette().color(QPalette::Light));
        gradient.setColorAt(1, palette().color(QPalette::Button));
        painter.fillRect(rect(), gradient);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, height() - 1, width(), height() - 1);
        // The frame's own painting comes after the gradient, so any frame border is drawn on top
        // of it.
        QFrame::paintEvent(event);
    }
};

QAction *makeAction(QObject *owner, const QString &name, const QString &caption)
{
    // The owner, not the menu, owns the action. The object name lets it be found with findChild.
    auto *action = new QAction(caption, owner);
    action->setObjectName(name);
    return action;
}

QAction *makeSeparator(QMenu *menu, const QString &name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

// A button runs its menu command only while the command is enabled.
void runMenuCommand(QAction *command)
{
    // A disabled command makes its button do nothing. For a checkable action such as Settings1,
    // trigger flips its check, which emits toggled.
    if (command->isEnabled())
        command->trigger();
}

// Given in tab order IBM, Azure, OpenAI, Deepgram. buildPages pairs them by index with its caption
// and icon arrays, and only the OpenAI tab has automatic language detection.
QList<CloudTabDescription> cloudTabDescriptions()
{
    const auto text = [](const char *latin1) { return QString::fromLatin1(latin1); };
    return {
        {.pageName = text("TabSheet2"),
         .serviceName = text("IBM Watson"),
         .languageItems = IbmModelNames(),
         .defaultLanguage = IbmDefaultIndex,
         .hasAutoDetect = false,
         .languageListName = text("ComboBox1"),
         .audioFileBoxName = text("Edit3"),
         .loadButtonName = text("Button5"),
         .helpButtonName = text("Button11"),
         .settingsPanelName = text("Panel7"),
         .settingsTitle = text("IBM Cloud Credentials (Speech to Text)"),
         .howToButtonName = text("Button4"),
         .howToCaption = text("How to get API Key and API URL"),
         .keyBoxName = text("Edit2"),
         .secondLabel = text("API URL:"),
         .secondBoxName = text("Edit1"),
         .resultBoxName = text("MemoIBM")},
        {.pageName = text("TabSheet4"),
         .serviceName = text("Microsoft Azure"),
         .languageItems = AzureLocaleNames(),
         .defaultLanguage = AzureDefaultIndex,
         .hasAutoDetect = false,
         .languageListName = text("ComboBox2"),
         .audioFileBoxName = text("Edit4"),
         .loadButtonName = text("Button6"),
         .helpButtonName = text("Button3"),
         .settingsPanelName = text("Panel14"),
         .settingsTitle = text("Microsoft Azure Credentials (Cognitive Services - Speech service)"),
         .howToButtonName = text("Button7"),
         .howToCaption = text("How to get API Key and API Region"),
         .keyBoxName = text("Edit6"),
         .secondLabel = text("API Region:"),
         .secondBoxName = text("Edit5"),
         .resultBoxName = text("MemoAzure")},
        {.pageName = text("TabSheet6"),
         .serviceName = text("OpenAI Whisper"),
         .languageItems = OpenAILanguageNames(),
         .defaultLanguage = OpenAIDefaultIndex,
         .hasAutoDetect = true,
         .languageListName = text("ComboBox3"),
         .audioFileBoxName = text("Edit7"),
         .loadButtonName = text("Button9"),
         .helpButtonName = text("Button8"),
         .settingsPanelName = text("Panel20"),
         .settingsTitle = text("OpenAI API Credentials (Whisper)"),
         .howToButtonName = text("Button10"),
         .howToCaption = text("How to get API Key"),
         .keyBoxName = text("Edit9"),
         .secondLabel = text("API Temperature:"),
         .secondBoxName = text("Edit8"),
         .resultBoxName = text("MemoOpenAI")},
        {.pageName = text("TabSheet7"),
         .serviceName = text("Deepgram"),
         .languageItems = DeepgramLanguageNames(),
         .defaultLanguage = DeepgramDefaultIndex,
         .hasAutoDetect = false,
         .languageListName = text("ComboBox4"),
         .audioFileBoxName = text("Edit10"),
         .loadButtonName = text("Button13"),
         .helpButtonName = text("Button12"),
         .settingsPanelName = text("Panel26"),
         .settingsTitle = text("Deepgram API Credentials"),
         .howToButtonName = text("Button14"),
         .howToCaption = text("How to get API Key"),
         .keyBoxName = text("Edit12"),
         .secondLabel = {}, // the only tab with no second box
         .secondBoxName = {},
         .resultBoxName = text("MemoDeepgram")},
    };
}

} // namespace

TAppForm::TAppForm(const AppLocations &locations, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("AppForm"));
    // Set before anything is built, so every child widget inherits this font unless it sets its
    // own.
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // The menus come first, because buildToolBar and bindCommands refer to the actions made there.
    buildMenus();
    // In the window before anything is built into it: the first page is laid out as it is added,
    // and so only once, in the window's font.
    auto *central = new QWidget;
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());
    // Only the pages get the stretch factor, so they alone grow with the window; the toolbar and
    // bottom keep their heights.
    layout->addWidget(buildPages(), 1);
    layout->addWidget(buildHiddenBottom());
    buildStatusBar();
    // Runs after every builder, since it connects to tool buttons, tab buttons and actions; called
    // earlier, it would connect members not yet set.
    bindCommands();
    buildRecording();
    buildDictation();

    // closeEvent and the destructor call finishNow on this without a check, so it must exist from
    // here on.
    m_jobControl = new JobControl(this);
    m_jobControl->setObjectName(QStringLiteral("JobControl"));

    // Ticks once a second for the window's whole life, starting during construction.
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    TimerChecker->start();

    // Runs only once every control exists, so the settings have their boxes to fill.
    FormCreate(locations);
    buildTextCommands();

    // The designed size is the client area below the menu bar.
    resize(ClientAreaSize.width(), ClientAreaSize.height() + menuBar()->sizeHint().height());
    // The window is centred on the primary screen's available area. rect() already has the new
    // size, so resize must come first. With no screen, the window stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAppForm::~TAppForm()
{
    // A job still waiting runs to its end while every control is still there.
    m_jobControl->finishNow();
    // So does a dictation start still loading its engine; then recognition stops.
    m_closing = true;
    delete SpSharedRecoContext;
    // Cleared after deletion, so nothing later uses the deleted context.
    SpSharedRecoContext = nullptr;
    // And an update check still waiting for the service.
    if (m_checker)
        m_checker->finishNow();
}

void TAppForm::FormCreate(const AppLocations &locations)
{
    // The identity is read before the title, which comes from it.
    m_identity = ReadAppIdentity(locations);
    m_userConfigFolder = locations.userConfigFolder;
    setWindowTitle(m_identity.caption);
    // Drops are handled by dragEnterEvent and dropEvent below.
    setAcceptDrops(true);
    loadSettings();
    bindSettings();
    // The language is chosen last, after the settings it may depend on are loaded.
    chooseLanguage();
}

void TAppForm::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(bar);

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Load1 = makeAction(this, QStringLiteral("Load1"), QStringLiteral("Load Audio File..."));
    Save1 = makeAction(this, QStringLiteral("Save1"), QStringLiteral("Save Text File..."));
    Exit1 = makeAction(this, QStringLiteral("Exit1"), QStringLiteral("Exit"));
    file->addAction(Load1);
    file->addAction(Save1);
    makeSeparator(file, QStringLiteral("N1"));
    file->addAction(Exit1);

    QMenu *conversion = bar->addMenu(QStringLiteral("&Conversion"));
    conversion->setObjectName(QStringLiteral("T1"));
    Settings1 = makeAction(this, QStringLiteral("Settings1"), QStringLiteral("Settings"));
    // Checkable, so its toggled signal can show or hide every tab's settings panel.
    Settings1->setCheckable(true);
    Record1 = makeAction(this, QStringLiteral("Record1"), QStringLiteral("Record"));
    Translate1 = makeAction(this, QStringLiteral("Translate1"), QStringLiteral("Convert"));
    conversion->addAction(Settings1);
    makeSeparator(conversion, QStringLiteral("N2"));
    conversion->addAction(Record1);
    conversion->addAction(Translate1);

    QMenu *options = bar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("Options1"));
    ConvertVideotoAudioBeforeUploading1 =
        makeAction(this, QStringLiteral("ConvertVideotoAudioBeforeUploading1"),
                   QStringLiteral("Convert Video to Audio Before Uploading"));
    ConvertVideotoAudioBeforeUploading1->setCheckable(true);
    // Conversion of video before upload is on by default.
    ConvertVideotoAudioBeforeUploading1->setChecked(true);
    options->addAction(ConvertVideotoAudioBeforeUploading1);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    Help2 = makeAction(this, QStringLiteral("Help2"), QStringLiteral("Online Help"));
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::WindowShortcut);
    addAction(Help2); // F1 works wherever the focus is in the window
    UpdateNotifications1 =
        makeAction(this, QStringLiteral("UpdateNotifications1"), QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    // Shown ticked but disabled from the start, so it cannot be changed until something enables
    // it.
    UpdateNotifications1->setEnabled(false);
    Language1 = makeAction(this, QStringLiteral("Language1"), QStringLiteral("Language..."));
    SendFeedback1 = makeAction(this, QStringLiteral("SendFeedback1"), QStringLiteral("Send &Feedback..."));
    About1 = makeAction(this, QStringLiteral("About1"), QStringLiteral("&About..."));
    help->addAction(Help2);
    makeSeparator(help, QStringLiteral("N3"));
    help->addAction(UpdateNotifications1);
    makeSeparator(help, QStringLiteral("UpdateNotificationsBar"));
    help->addAction(Language1);
    help->addAction(SendFeedback1);
    help->addAction(About1);
}

QFrame *TAppForm::buildToolBar()
{
    auto *strip = new GradientStrip;
    strip->setObjectName(QStringLiteral("ToolBar1"));
    // 85 pixels high with a bottom margin of 1, so the 84-pixel buttons end just above the line
    // GradientStrip draws on the last row.
    strip->setFixedHeight(85);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 0, 2, 1);
    row->setSpacing(0);

    struct ButtonSpec
    {
        QToolButton **button;
        const char *name;
        const char *caption;
        const char *hint;
        const char *icon;
    };
    // Toolbar order, left to right. Each entry also says which member receives its button.
    const ButtonSpec specs[] = {
        {&ToolButton1, "ToolButton1", "Load", "Load Audio File", "load"},
        {&ToolButton2, "ToolButton2", "Save", "Save Text File", "save"},
        {&ToolButton3, "ToolButton3", "Settings", "Settings", "settings"},
        {&ToolButton4, "ToolButton4", "Record", "Record", "record"},
        {&ToolButton5, "ToolButton5", "Convert", "Convert", "convert"},
        {&ToolButton6, "ToolButton6", "Stop", "Stop", "stop"},
    };
    for (const ButtonSpec &spec : specs) {
        auto *button = new QToolButton;
        button->setObjectName(QLatin1String(spec.name));
        button->setText(QLatin1String(spec.caption));
        button->setToolTip(QLatin1String(spec.hint));
        button->setIcon(AppIcon(QLatin1String(spec.icon)));
        button->setIconSize(QSize(40, 40));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFixedSize(71, 84);
        row->addWidget(button);
        *spec.button = button;
    }
    // Stop starts hidden, and PageControl2Change hides it again on every change of page.
    ToolButton6->setVisible(false);
    // The stretch keeps the buttons packed at the left.
    row->addStretch(1);
    return strip;
}

QTabWidget *TAppForm::buildPages()
{
    PageControl2 = new QTabWidget(centralWidget());
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    LeaveFocusToTabBar(PageControl2);
    PageControl2->tabBar()->setFont(QFont(QStringLiteral("Tahoma"), 10));
    PageControl2->setIconSize(QSize(18, 18));

    const QList<CloudTabDescription> descriptions = cloudTabDescriptions();
    const QString captions[] = {QStringLiteral("IBM Cloud API"), QStringLiteral("Microsoft Azure API"),
                                QStringLiteral("OpenAI API"), QStringLiteral("Deepgram API")};
    const QString icons[] = {QStringLiteral("tab-ibm"), QStringLiteral("tab-azure"),
                             QStringLiteral("tab-openai"), QStringLiteral("tab-deepgram")};
    // Four cloud pages, matching cloudTabDescriptions and both arrays. A tab's index is also its
    // index in m_cloudTabs; the dictation page follows, at index 4.
    for (int page = 0; page < 4; ++page) {
        m_cloudTabs[page] = BuildCloudTab(descriptions[page]);
        PageControl2->addTab(m_cloudTabs[page].page, AppIcon(icons[page]), captions[page]);
    }
    m_dictation = BuildDictationPage();
    PageControl2->addTab(m_dictation.page, AppIcon(QStringLiteral("tab-dictation")),
                         QStringLiteral("Continuous Dictation"));
    // A change of tab from inside a page hands the focus to the new page's first control, or
    // to the page itself when it has none (the dictation page before it starts): focus there
    // is unseen and nameless, so the tab bar keeps it instead.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        const QWidget *page = PageControl2->currentWidget();
        if (page && page->hasFocus())
            PageControl2->tabBar()->setFocus(Qt::TabFocusReason);
    });

    // Short names for widgets that stay owned by the tab pages. Deepgram has no second box, so it
    // gets no Edit member for one.
    ComboBox1 = m_cloudTabs[PageIBM].languageList;
    ComboBox2 = m_cloudTabs[PageAzure].languageList;
    ComboBox3 = m_cloudTabs[PageOpenAI].languageList;
    ComboBox4 = m_cloudTabs[PageDeepgram].languageList;
    CheckBox1 = m_cloudTabs[PageOpenAI].autoDetect;
    Edit1 = m_cloudTabs[PageIBM].secondBox;
    Edit2 = m_cloudTabs[PageIBM].keyBox;
    Edit3 = m_cloudTabs[PageIBM].audioFileBox;
    Edit4 = m_cloudTabs[PageAzure].audioFileBox;
    Edit5 = m_cloudTabs[PageAzure].secondBox;
    Edit6 = m_cloudTabs[PageAzure].keyBox;
    Edit7 = m_cloudTabs[PageOpenAI].audioFileBox;
    Edit8 = m_cloudTabs[PageOpenAI].secondBox;
    Edit9 = m_cloudTabs[PageOpenAI].keyBox;
    Edit10 = m_cloudTabs[PageDeepgram].audioFileBox;
    Edit12 = m_cloudTabs[PageDeepgram].keyBox;
    MemoIBM = m_cloudTabs[PageIBM].resultBox;
    MemoAzure = m_cloudTabs[PageAzure].resultBox;
    MemoOpenAI = m_cloudTabs[PageOpenAI].resultBox;
    MemoDeepgram = m_cloudTabs[PageDeepgram].resultBox;
    MemoDictation = m_dictation.dictationBox;
    lstHypotheses = m_dictation.hypotheses;
    VUMeter = m_dictation.meter;
    return PageControl2;
}

QWidget *TAppForm::buildHiddenBottom()
{
    auto *bottom = new QWidget;
    auto *layout = new QVBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The converter's console output is collected here and never shown.
    MemoCMD = new QPlainTextEdit(QStringLiteral("MemoCMD"));
    MemoCMD->setObjectName(QStringLiteral("MemoCMD"));
    MemoCMD->setAccessibleName(QStringLiteral("Converter log"));
    MemoCMD->setFixedHeight(58);
    MemoCMD->setVisible(false);
    layout->addWidget(MemoCMD);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(40);
    // Hidden from the start; its buttons still go through runMenuCommand, so they follow the
    // commands' enabled state.
    panel->setVisible(false);
    auto *buttons = new QHBoxLayout(panel);
    auto *feedback = new QPushButton(QStringLiteral("Send Feedback..."));
    feedback->setObjectName(QStringLiteral("Button1"));
    auto *about = new QPushButton(QStringLiteral("About..."));
    about->setObjectName(QStringLiteral("Button2"));
    connect(feedback, &QPushButton::clicked, this, [this] { runMenuCommand(SendFeedback1); });
    connect(about, &QPushButton::clicked, this, [this] { runMenuCommand(About1); });
    buttons->addWidget(feedback);
    buttons->addWidget(about);
    buttons->addStretch(1);
    layout->addWidget(panel);
    return bottom;
}

void TAppForm::buildStatusBar()
{
    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusPanel = new QLabel;
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    // Plain text, so a status that holds '<' or '&' shows literally instead of as markup.
    m_statusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusPanel, 1);
    m_uploadProgress = new QProgressBar;
    m_uploadProgress->setObjectName(QStringLiteral("UploadProgress"));
    m_uploadProgress->setAccessibleName(QStringLiteral("Upload progress"));
    // Measured in percent and kept hidden until something shows it.
    m_uploadProgress->setRange(0, 100);
    m_uploadProgress->setFixedWidth(160);
    m_uploadProgress->setMaximumHeight(16);
    m_uploadProgress->setVisible(false);
    // A permanent widget sits at the right and is not covered by temporary status messages.
    StatusBar1->addPermanentWidget(m_uploadProgress);
    setStatusBar(StatusBar1);
}

void TAppForm::bindCommands()
{
    const std::pair<QToolButton *, QAction *> toolbar[] = {
        {ToolButton1, Load1},   {ToolButton2, Save1},      {ToolButton3, Settings1},
        {ToolButton4, Record1}, {ToolButton5, Translate1},
    };
    for (const auto &[button, command] : toolbar) {
        QAction *const runs = command; // a lambda may not capture a structured binding in C++20
        connect(button, &QToolButton::clicked, this, [runs] { runMenuCommand(runs); });
    }

    for (const CloudTab &tab : m_cloudTabs) {
        // Each tab's Load button runs the same Load1 command, so all four tabs share one load
        // path.
        connect(tab.loadButton, &QPushButton::clicked, this, [this] { runMenuCommand(Load1); });
        connect(tab.helpButton, &QPushButton::clicked, this, &TAppForm::Button11Click);
        // The help and how-to buttons of every tab open the same page.
        connect(tab.howToButton, &QPushButton::clicked, this, &TAppForm::Button4Click);
    }

    // All four tabs' settings panels are shown or hidden together, following Settings1's check.
    connect(Settings1, &QAction::toggled, this, [this](bool ticked) {
        for (const CloudTab &tab : m_cloudTabs)
            tab.settingsPanel->setVisible(ticked);
    });
    connect(Load1, &QAction::triggered, this, &TAppForm::Load1Click);
    connect(Save1, &QAction::triggered, this, &TAppForm::Save1Click);
    connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(Language1, &QAction::triggered, this, &TAppForm::Language1Click);
    connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(About1, &QAction::triggered, this, &TAppForm::About1Click);
    connect(Translate1, &QAction::triggered, this, &TAppForm::Translate1Click);
    connect(ToolButton6, &QToolButton::clicked, this, &TAppForm::ToolButton6Click);
    // Connected after the focus lambda in buildPages, so Qt runs that lambda first on each change.
    connect(PageControl2, &QTabWidget::currentChanged, this, &TAppForm::PageControl2Change);
}

void TAppForm::setStatusText(const QString &text)
{
    m_statusPanel->setText(text);
}

QString TAppForm::statusText() const
{
    return m_statusPanel->text();
}

int TAppForm::activePage() const
{
    return PageControl2->currentIndex();
}

const CloudTab *TAppForm::cloudTab(int page) const
{
    // Any index outside m_cloudTabs, negative ones included, gives nullptr.
    return page >= 0 && page < int(m_cloudTabs.size()) ? &m_cloudTabs[page] : nullptr;
}

void TAppForm::Settings1Click()
{
    // toggle, not trigger, flips the check even while the action is disabled, and the toggled
    // signal then shows or hides the panels.
    Settings1->toggle();
}

void TAppForm::Help2Click()
{
    OpenWebPage(Endpoints::OnlineHelpUrl(m_identity.productName));
}

void TAppForm::Button11Click()
{
    OpenWebPage(Endpoints::HowToUrl());
}

void TAppForm::Button4Click()
{
    // Opens the same page as Button11Click.
    OpenWebPage(Endpoints::HowToUrl());
}

void TAppForm::Exit1Click()
{
    close();
}

void TAppForm::PageControl2Change()
{
    // The dictation page hides Load, Settings, Record and Convert; Save stays on every page, and
    // Stop is always hidden here.
    const bool cloudPage = activePage() != PageDictation;
    ToolButton1->setVisible(cloudPage);
    ToolButton2->setVisible(true);
    ToolButton3->setVisible(cloudPage);
    ToolButton4->setVisible(cloudPage);
    ToolButton5->setVisible(cloudPage);
    ToolButton6->setVisible(false);
    // The first visit to the dictation page starts dictation. The two flags keep a second visit
    // from starting it again while it loads or runs.
    if (!cloudPage && !m_dictationStarted && !m_dictationStarting)
        startDictation();
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    // A job still running ends at once: its request or conversion is stopped and cleaned up.
    m_jobControl->finishNow();
    if (m_checker)
        m_checker->finishNow();
    // A recording in progress is kept: stopped and saved as if Stop had been pressed.
    if (m_waveAudio->isRecording())
        stopRecording(false);
    // Settings are written only after the job, the update check and any recording have been ended.
    flushSettings();
    QMainWindow::closeEvent(event);
}

void TAppForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag with URLs is accepted, even remote ones; dropEvent keeps only local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent *event)
{
    QStringList paths;
    // URLs that are not local files are skipped silently. The drop is still accepted when none is
    // left.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    takeDroppedFiles(paths);
    event->acceptProposedAction();
}

void TAppForm::takeDroppedFiles(const QStringList &paths)
{
    // Each path overwrites the last, so dropping a.wav and b.mp3 leaves b.mp3 in every box.
    for (const QString &path : paths)
        setAudioFileBoxes(path);
}

void TAppForm::setAudioFileBoxes(const QString &path)
{
    // All four cloud tabs get the same path, whichever tab is active.
    for (const CloudTab &tab : m_cloudTabs)
        tab.audioFileBox->setText(path);
}
