#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>

class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class TAppForm;

// A label that works as a link: clicked with the mouse, or with Enter or Space when it has the focus.
class LinkLabel : public QLabel
{
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The language chooser: the language files found at start-up with their flags and translators.
// A new choice is remembered and the application restarts, as the language is chosen only then.
class TTranslateForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTranslateForm(TAppForm *appForm);

    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;
    QFrame *Panel2 = nullptr;
    QWidget *Panel1 = nullptr;
    LinkLabel *Label3 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // Item data: the language's file name (empty for the built-in English) and its image name.
    static constexpr int FileNameRole = Qt::UserRole;
    static constexpr int ImageNameRole = Qt::UserRole + 1;

public Q_SLOTS:
    void ComboBox1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void Label3Click();

private:
    void buildControls();
    void FormCreate();
    void addLanguage(const QString &name, const QString &fileName);
    // Remembers the choice, writes the restart script and starts it; false, with the reason
    // shown, when any of it failed.
    bool startRestart();

    TAppForm *m_appForm;
    QString m_languageAtOpen; // its file name; empty for English
};
