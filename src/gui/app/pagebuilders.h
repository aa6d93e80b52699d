#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

// What differs between the four cloud tabs: object names, captions and list contents.
struct CloudTabDescription
{
    QString pageName;
    QString serviceName; // for screen readers, e.g. "IBM Watson"
    QStringList languageItems;
    int defaultLanguage = 0;
    bool hasAutoDetect = false;
    QString languageListName;
    QString audioFileBoxName;
    QString loadButtonName;
    QString helpButtonName;
    QString settingsPanelName;
    QString settingsTitle;
    QString howToButtonName;
    QString howToCaption;
    QString keyBoxName;
    QString secondLabel; // empty when the tab has no second box
    QString secondBoxName;
    QString resultBoxName;
};

struct CloudTab
{
    QWidget *page = nullptr;
    QComboBox *languageList = nullptr;
    QCheckBox *autoDetect = nullptr; // OpenAI only
    QLineEdit *audioFileBox = nullptr;
    QPushButton *loadButton = nullptr;
    QPushButton *helpButton = nullptr;
    QWidget *settingsPanel = nullptr;
    QPushButton *howToButton = nullptr;
    QLineEdit *keyBox = nullptr;
    QLineEdit *secondBox = nullptr; // none on the Deepgram tab
    QPlainTextEdit *resultBox = nullptr;
};

CloudTab BuildCloudTab(const CloudTabDescription &description);

// Only the tab bar of these tabs takes the focus, never the tab widget around it.
void LeaveFocusToTabBar(QTabWidget *tabs);

struct DictationPage
{
    QWidget *page = nullptr;
    QWidget *picturePanel = nullptr;   // Panel6
    QWidget *dictationPanel = nullptr; // Panel9
    QPlainTextEdit *dictationBox = nullptr;
    QListWidget *hypotheses = nullptr;
    QGroupBox *meterGroup = nullptr;
    QProgressBar *meter = nullptr;
};

DictationPage BuildDictationPage();
