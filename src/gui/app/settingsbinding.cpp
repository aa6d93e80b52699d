#include "app/afterfirstframe.h"
#include "app/appform.h"
#include "app/settingkeys.h"
#include "app/settingsstore.h"
#include "dialogs/errorhandler.h"

#include <QComboBox>
#include <QLineEdit>
#include <utility>

// The remembered controls and "settings.ini". Which key each control holds, whether it is
// secret and what it shows by default is the table RememberedSettings(); the store itself
// lives in settingsstore.cpp. Here the controls are filled from it and write back on change.

namespace {

const QString WaitingForKeyringText = QStringLiteral("Waiting for the keyring to be unlocked...");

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

QWidget *TAppForm::settingControl(const SettingKey &setting) const
{
    auto *control = findChild<QWidget *>(setting.control);
    Q_ASSERT_X(control, "settings", "a remembered value without its control");
    return control;
}

void TAppForm::showSetting(const SettingKey &setting, const QString &value)
{
    QWidget *control = settingControl(setting);
    if (auto *box = qobject_cast<QLineEdit *>(control))
        box->setText(value); // an empty value empties the box too
    else if (auto *list = qobject_cast<QComboBox *>(control))
        chooseItem(list, value);
}

void TAppForm::loadSettings()
{
    auto *store = new SettingsStore(identity().dataFolder, ApplicationTitle, this);
    store->setObjectName(QStringLiteral("SettingsStore"));
    m_settingsStore = store;
    connect(store, &SettingsStore::writeFailed, this,
            [](const QString &message) { ShowGeneralError(message); });
    connect(store, &SettingsStore::waitingForSecretStore, this,
            [this] { setStatusText(WaitingForKeyringText); });
    connect(store, &SettingsStore::secretStoreAnswered, this, [this] {
        if (statusText() == WaitingForKeyringText)
            setStatusText(QString());
    });
    connect(store, &SettingsStore::keysArrived, this, &TAppForm::showSettings);
    RunAfterFirstFrame(this, store, [store] { store->askSecretStore(); });

    for (const SettingKey &setting : RememberedSettings())
        showSetting(setting, setting.defaultValue);
    showSettings(store->load());
}

void TAppForm::showSettings(const QList<std::pair<QString, QString>> &values)
{
    // Filling the controls is not a change of the user's: nothing is written back.
    const bool wasFilling = std::exchange(m_fillingSettings, true);
    for (const auto &[key, value] : values) {
        if (const SettingKey *setting = FindSetting(key))
            showSetting(*setting, value);
    }
    m_fillingSettings = wasFilling;
}

void TAppForm::bindSettings()
{
    // Connected after loading, so filling the controls writes nothing back. Each control runs
    // its own change handler, <control>Change.
    for (const SettingKey &setting : RememberedSettings()) {
        QWidget *control = settingControl(setting);
        const QByteArray handler = setting.control.toLatin1() + "Change";
        const auto changed = [this, handler] { QMetaObject::invokeMethod(this, handler.constData()); };
        if (auto *box = qobject_cast<QLineEdit *>(control))
            connect(box, &QLineEdit::textChanged, this, changed);
        else if (auto *list = qobject_cast<QComboBox *>(control))
            connect(list, &QComboBox::currentIndexChanged, this, changed);
    }
}

void TAppForm::flushSettings()
{
    m_settingsStore->flush();
}

void TAppForm::storeSetting(const QString &control)
{
    if (m_fillingSettings)
        return;
    for (const SettingKey &setting : RememberedSettings()) {
        if (setting.control != control)
            continue;
        QWidget *widget = settingControl(setting);
        const auto *list = qobject_cast<QComboBox *>(widget);
        const QString value = list ? list->currentText() : qobject_cast<QLineEdit *>(widget)->text();
        RunGuarded([&] { m_settingsStore->write(setting.name, value); });
        return;
    }
}

void TAppForm::Edit1Change()
{
    storeSetting(QStringLiteral("Edit1"));
}

void TAppForm::Edit2Change()
{
    storeSetting(QStringLiteral("Edit2"));
}

void TAppForm::Edit5Change()
{
    storeSetting(QStringLiteral("Edit5"));
}

void TAppForm::Edit6Change()
{
    storeSetting(QStringLiteral("Edit6"));
}

void TAppForm::Edit8Change()
{
    storeSetting(QStringLiteral("Edit8"));
}

void TAppForm::Edit9Change()
{
    storeSetting(QStringLiteral("Edit9"));
}

void TAppForm::Edit12Change()
{
    storeSetting(QStringLiteral("Edit12"));
}

void TAppForm::ComboBox1Change()
{
    storeSetting(QStringLiteral("ComboBox1"));
}

void TAppForm::ComboBox2Change()
{
    storeSetting(QStringLiteral("ComboBox2"));
}
