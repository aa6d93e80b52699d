/*
 * Holds the table of values the main window remembers and looks a row up by name.
 * RememberedSettings builds the table once, on its first call, and hands out a reference to it.
 * FindSetting scans that same table, so the pointers it returns stay valid for the rest of the
 * process.
 */
#include "app/settingkeys.h"

#include "app/endpoints.h"
#include "app/languagelists.h"

const QList<SettingKey> &RememberedSettings()
{
    // A function-local static, built on first use. Its order is the load order. The secret rows
    // have no default value.
    static const QList<SettingKey> keys{
        {QStringLiteral("KeyIBM"), QStringLiteral("Edit2"), true, {}},
        {QStringLiteral("KeyAzure"), QStringLiteral("Edit6"), true, {}},
        {QStringLiteral("KeyOpenAI"), QStringLiteral("Edit9"), true, {}},
        {QStringLiteral("KeyDeepgram"), QStringLiteral("Edit12"), true, {}},
        {QStringLiteral("TemperatureOpenAI"), QStringLiteral("Edit8"), false, QStringLiteral("0.1")},
        {QStringLiteral("URL"), QStringLiteral("Edit1"), false, Endpoints::IbmDefaultUrl},
        {QStringLiteral("Region"), QStringLiteral("Edit5"), false, QStringLiteral("eastus")},
        {QStringLiteral("FromIBM"), QStringLiteral("ComboBox1"), false, IbmModelNames().at(IbmDefaultIndex)},
        {QStringLiteral("FromAzure"), QStringLiteral("ComboBox2"), false,
         AzureLocaleNames().at(AzureDefaultIndex)},
    };
    return keys;
}

const SettingKey *FindSetting(const QString &name)
{
    for (const SettingKey &key : RememberedSettings()) {
        if (key.name.compare(name, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}
