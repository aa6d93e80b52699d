#include "app/pagebuilders.h"

#include "app/icons.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A list of language names whose size does not depend on them. Measuring every name for the
// layout was the costliest step of start-up, and the list's row stretches it anyway; so it is
// as wide as a number of characters, and its pop-up is not made before it is first opened.
class LanguageList : public QComboBox
{
public:
    static constexpr int WidthInCharacters = 24;

    QSize sizeHint() const override { return sizeForText(); }
    QSize minimumSizeHint() const override { return sizeForText(); }

private:
    QSize sizeForText() const
    {
        const QFontMetrics metrics = fontMetrics();
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QSize text(WidthInCharacters * metrics.horizontalAdvance(QLatin1Char('x')), metrics.height());
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }
};

// A picture drawn when it is first shown: a page that stays hidden never draws it.
class LatePicture : public QLabel
{
public:
    LatePicture(QString drawing, QSize size) : m_drawing(std::move(drawing)), m_size(size)
    {
        setMinimumSize(size);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (pixmap().isNull())
            setPixmap(AppIcon(m_drawing).pixmap(m_size));
        QLabel::showEvent(event);
    }

private:
    QString m_drawing;
    QSize m_size;
};

constexpr int LabelWidth = 100;

QLabel *labelFor(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setFixedWidth(LabelWidth);
    // The buddy gives the box its accessible name.
    label->setBuddy(buddy);
    return label;
}

QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The button a line edit draws for one of its actions.
QToolButton *buttonOf(QAction *action)
{
    for (QObject *object : action->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(object))
            return button;
    }
    return nullptr;
}

// A masked key box with an eye switch that shows and hides the key.
QLineEdit *makeKeyBox(const QString &name)
{
    auto *box = new QLineEdit;
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    QAction *reveal = box->addAction(AppIcon(QStringLiteral("eye")), QLineEdit::TrailingPosition);
    reveal->setObjectName(name + QStringLiteral("Reveal"));
    reveal->setCheckable(true);
    reveal->setToolTip(QStringLiteral("Show the key"));
    // A screen reader meets the button the box draws for the action, not the action: the button
    // carries the name, and its description says what the checked state means. It stays without
    // a caption, so nothing changes on screen.
    QToolButton *eye = buttonOf(reveal);
    if (eye) {
        eye->setAccessibleName(QStringLiteral("Show key"));
        eye->setAccessibleDescription(QStringLiteral("The key is hidden"));
    }
    QObject::connect(reveal, &QAction::toggled, box, [box, reveal, eye](bool shown) {
        box->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setToolTip(shown ? QStringLiteral("Hide the key") : QStringLiteral("Show the key"));
        if (eye)
            eye->setAccessibleDescription(shown ? QStringLiteral("The key is shown")
                                                : QStringLiteral("The key is hidden"));
    });
    return box;
}

QWidget *buildTopStrip(const CloudTabDescription &d, CloudTab &tab)
{
    auto *strip = new QWidget;
    strip->setFixedHeight(56);
    auto *grid = new QGridLayout(strip);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // Created in layout order, which is also the keyboard's tab order.
    if (d.hasAutoDetect) {
        tab.autoDetect = new QCheckBox(QStringLiteral("Auto Detect"));
        tab.autoDetect->setObjectName(QStringLiteral("CheckBox1"));
    }
    tab.languageList = new LanguageList;
    tab.languageList->setObjectName(d.languageListName);
    tab.languageList->addItems(d.languageItems);
    tab.languageList->setCurrentIndex(d.defaultLanguage);
    tab.languageList->setMaxVisibleItems(20);

    tab.helpButton = new QPushButton;
    tab.helpButton->setObjectName(d.helpButtonName);
    tab.helpButton->setIcon(AppIcon(QStringLiteral("help")));
    tab.helpButton->setFixedSize(26, 24);
    tab.helpButton->setToolTip(QStringLiteral("Help"));
    tab.helpButton->setAccessibleName(QStringLiteral("Help"));

    auto *languageRow = new QHBoxLayout;
    languageRow->setSpacing(6);
    if (tab.autoDetect)
        languageRow->addWidget(tab.autoDetect);
    languageRow->addWidget(tab.languageList, 1);
    languageRow->addWidget(tab.helpButton);

    tab.audioFileBox = new QLineEdit;
    tab.audioFileBox->setObjectName(d.audioFileBoxName);
    tab.loadButton = new QPushButton(QStringLiteral("Load..."));
    tab.loadButton->setObjectName(d.loadButtonName);
    tab.loadButton->setFixedWidth(100);

    grid->addWidget(labelFor(QStringLiteral("Language:"), tab.languageList), 0, 0);
    grid->addLayout(languageRow, 0, 1, 1, 2);
    grid->addWidget(labelFor(QStringLiteral("Audio File:"), tab.audioFileBox), 1, 0);
    grid->addWidget(tab.audioFileBox, 1, 1);
    grid->addWidget(tab.loadButton, 1, 2);
    grid->setColumnStretch(1, 1);
    return strip;
}

QWidget *buildSettingsPanel(const CloudTabDescription &d, CloudTab &tab)
{
    auto *panel = named(new QWidget, d.settingsPanelName);
    panel->setFixedHeight(135);
    panel->setVisible(false);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);

    auto *pages = new QTabWidget;
    LeaveFocusToTabBar(pages);
    panelLayout->addWidget(pages);
    auto *page = new QWidget;
    pages->addTab(page, QStringLiteral("Settings"));

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);

    auto *title = new QLabel(d.settingsTitle);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    tab.howToButton = new QPushButton(d.howToCaption);
    tab.howToButton->setObjectName(d.howToButtonName);
    tab.howToButton->setFixedWidth(200);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(tab.howToButton, 0, 2);

    tab.keyBox = makeKeyBox(d.keyBoxName);
    grid->addWidget(labelFor(QStringLiteral("API Key:"), tab.keyBox), 1, 0);
    grid->addWidget(tab.keyBox, 1, 1, 1, 2);

    if (!d.secondLabel.isEmpty()) {
        tab.secondBox = new QLineEdit;
        tab.secondBox->setObjectName(d.secondBoxName);
        grid->addWidget(labelFor(d.secondLabel, tab.secondBox), 2, 0);
        grid->addWidget(tab.secondBox, 2, 1, 1, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    tab.settingsPanel = panel;
    return panel;
}

QPlainTextEdit *buildResultBox(const CloudTabDescription &d)
{
    auto *box = new QPlainTextEdit;
    box->setObjectName(d.resultBoxName);
    box->setAccessibleName(d.serviceName + QStringLiteral(" transcript"));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"), 10);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    return box;
}

} // namespace

void LeaveFocusToTabBar(QTabWidget *tabs)
{
    // The tab widget only passes the focus on to its tab bar, which the current tab names; as a
    // focusable widget of its own it would meet a screen reader as a nameless filler. Qt hands a
    // new focus policy on to the focus proxy, so the bar gets its own back.
    const Qt::FocusPolicy barPolicy = tabs->tabBar()->focusPolicy();
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(barPolicy);
}

CloudTab BuildCloudTab(const CloudTabDescription &description)
{
    CloudTab tab;
    tab.page = named(new QWidget, description.pageName);
    auto *layout = new QVBoxLayout(tab.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopStrip(description, tab));
    layout->addWidget(buildSettingsPanel(description, tab));
    tab.resultBox = buildResultBox(description);
    layout->addWidget(tab.resultBox, 1);
    return tab;
}

DictationPage BuildDictationPage()
{
    DictationPage page;
    page.page = named(new QWidget, QStringLiteral("TabSheet3"));
    auto *layout = new QHBoxLayout(page.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    page.picturePanel = named(new QWidget, QStringLiteral("Panel6"));
    page.picturePanel->setFixedWidth(209);
    auto *pictureLayout = new QVBoxLayout(page.picturePanel);
    auto *picture = new LatePicture(QStringLiteral("dictation"), QSize(190, 158));
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Microphone"));
    pictureLayout->addWidget(picture);
    layout->addWidget(page.picturePanel);

    page.dictationPanel = named(new QWidget, QStringLiteral("Panel9"));
    page.dictationPanel->setVisible(false);
    auto *panelLayout = new QVBoxLayout(page.dictationPanel);
    panelLayout->setContentsMargins(4, 4, 4, 4);

    page.dictationBox = new QPlainTextEdit;
    page.dictationBox->setObjectName(QStringLiteral("MemoDictation"));
    page.dictationBox->setAccessibleName(QStringLiteral("Dictated text"));
    page.dictationBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panelLayout->addWidget(page.dictationBox, 1);

    page.hypotheses = new QListWidget;
    page.hypotheses->setObjectName(QStringLiteral("lstHypotheses"));
    page.hypotheses->setAccessibleName(QStringLiteral("Hypotheses"));
    page.hypotheses->setFixedHeight(100);
    page.hypotheses->setFrameShape(QFrame::NoFrame);
    panelLayout->addWidget(page.hypotheses);

    page.meterGroup = new QGroupBox(QStringLiteral(" VU Meter "));
    page.meterGroup->setObjectName(QStringLiteral("GroupBox1"));
    page.meterGroup->setFixedHeight(66);
    auto *meterLayout = new QVBoxLayout(page.meterGroup);
    page.meter = new QProgressBar;
    page.meter->setObjectName(QStringLiteral("VUMeter"));
    page.meter->setAccessibleName(QStringLiteral("VU Meter"));
    page.meter->setRange(0, 100);
    page.meter->setValue(0);
    page.meter->setTextVisible(false);
    meterLayout->addWidget(page.meter);
    panelLayout->addWidget(page.meterGroup);

    layout->addWidget(page.dictationPanel, 1);
    return page;
}
