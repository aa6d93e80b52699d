#pragma once

#include <QString>
#include <memory>

class QSettings;

// The application's own key of the user's registry: on Windows the registry itself, elsewhere
// an INI file in the user's config folder (QSettings' native format). Values live in the
// group "Settings", all as strings; integers are written in decimal.
class AppRegistry
{
public:
    explicit AppRegistry(const QString &path);
    ~AppRegistry();
    AppRegistry(const AppRegistry &) = delete;
    AppRegistry &operator=(const AppRegistry &) = delete;

    // HKEY_CURRENT_USER\Software\<company>\<product> on Windows; <config>/<company>/<product>.conf elsewhere.
    static QString pathFor(const QString &userConfigFolder, const QString &companyName,
                           const QString &productName);

    // Could be read and can be written.
    bool isOpen() const;

    QString readString(const QString &name) const;
    // The default when the value is missing or not a whole number.
    int readInteger(const QString &name, int defaultValue) const;
    // False when the value could not be stored.
    bool writeString(const QString &name, const QString &value);
    bool writeInteger(const QString &name, int value);

private:
    std::unique_ptr<QSettings> m_settings;
};
