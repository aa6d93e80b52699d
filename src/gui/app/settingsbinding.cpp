#include "app/appform.h"
#include "dialogs/errorhandler.h"
#include "app/settingsstore.h"

#include <QComboBox>
#include <QLineEdit>

// The remembered controls and "settings.ini". The store itself lives in settingsstore.cpp;
// here the controls are filled from it and write back on every change.

namespace {

void writeSetting(SettingsStore *store, const QString &key, const QString &value)
{
    RunGuarded([&] { store->write(key, value); });
}

// The first item whose text is exactly the value (same case) is chosen; otherwise
// the list keeps its choice.
void chooseItem(QComboBox *list, const QString &value)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) == value) {
            list->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

void TAppForm::loadSettings()
{
    auto *store = new SettingsStore(identity().dataFolder, ApplicationTitle, this);
    store->setObjectName(QStringLiteral("SettingsStore"));
    m_settingsStore = store;
    connect(store, &SettingsStore::writeFailed, this,
            [](const QString &message) { ShowGeneralError(message); });

    const QHash<QString, QLineEdit *> boxes{
        {QStringLiteral("KeyIBM"), Edit2},
        {QStringLiteral("KeyAzure"), Edit6},
        {QStringLiteral("KeyOpenAI"), Edit9},
        {QStringLiteral("KeyDeepgram"), Edit12},
        {QStringLiteral("TemperatureOpenAI"), Edit8},
        {QStringLiteral("URL"), Edit1},
        {QStringLiteral("Region"), Edit5},
    };
    const QHash<QString, QComboBox *> lists{{QStringLiteral("FromIBM"), ComboBox1},
                                            {QStringLiteral("FromAzure"), ComboBox2}};
    for (const auto &[key, value] : store->load()) {
        if (QLineEdit *box = boxes.value(key))
            box->setText(value); // an empty value empties the box too
        else if (QComboBox *list = lists.value(key))
            chooseItem(list, value);
    }
}

void TAppForm::bindSettings()
{
    // Connected after loading, so filling the controls writes nothing back.
    connect(Edit1, &QLineEdit::textChanged, this, &TAppForm::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TAppForm::Edit2Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TAppForm::Edit5Change);
    connect(Edit6, &QLineEdit::textChanged, this, &TAppForm::Edit6Change);
    connect(Edit8, &QLineEdit::textChanged, this, &TAppForm::Edit8Change);
    connect(Edit9, &QLineEdit::textChanged, this, &TAppForm::Edit9Change);
    connect(Edit12, &QLineEdit::textChanged, this, &TAppForm::Edit12Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBox1Change);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBox2Change);
}

void TAppForm::flushSettings()
{
    m_settingsStore->flush();
}

void TAppForm::Edit1Change()
{
    writeSetting(m_settingsStore, QStringLiteral("URL"), Edit1->text());
}

void TAppForm::Edit2Change()
{
    writeSetting(m_settingsStore, QStringLiteral("KeyIBM"), Edit2->text());
}

void TAppForm::Edit5Change()
{
    writeSetting(m_settingsStore, QStringLiteral("Region"), Edit5->text());
}

void TAppForm::Edit6Change()
{
    writeSetting(m_settingsStore, QStringLiteral("KeyAzure"), Edit6->text());
}

void TAppForm::Edit8Change()
{
    writeSetting(m_settingsStore, QStringLiteral("TemperatureOpenAI"), Edit8->text());
}

void TAppForm::Edit9Change()
{
    writeSetting(m_settingsStore, QStringLiteral("KeyOpenAI"), Edit9->text());
}

void TAppForm::Edit12Change()
{
    writeSetting(m_settingsStore, QStringLiteral("KeyDeepgram"), Edit12->text());
}

void TAppForm::ComboBox1Change()
{
    writeSetting(m_settingsStore, QStringLiteral("FromIBM"), ComboBox1->currentText());
}

void TAppForm::ComboBox2Change()
{
    writeSetting(m_settingsStore, QStringLiteral("FromAzure"), ComboBox2->currentText());
}
