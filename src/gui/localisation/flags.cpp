/*
 * Maps a language's display name to a flag image name and loads that image as an icon.
 * FlagImageName looks the exact text up in flagOfLanguage. FlagPicture turns the image name into a
 * file in the located flag folder, while the special names "flag" and "xx", and any flag whose
 * file is missing, use icons from AppIcon.
 */
#include "localisation/flags.h"

#include "app/icons.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <utility>

namespace {

// Searched linearly in FlagImageName; a name that is not listed maps to "xx".
constexpr std::array<std::pair<const char *, const char *>, 28> flagOfLanguage{{
    {"English", "flag"},
    {"German", "de"},
    {"French", "fr"},
    {"Turkish", "tr"},
    {"Albanian", "al"},
    {"Arabic", "sa"},
    {"Bulgarian", "bg"},
    {"ChineseSimplified", "cn"},
    {"ChineseTraditional", "tw"},
    {"Czech", "cz"},
    {"Dutch", "nl"},
    {"Finnish", "fi"},
    {"Greek", "gr"},
    {"Hebrew", "il"},
    {"Hungarian", "hu"},
    {"Italian", "it"},
    {"Japanese", "jp"},
    {"Korean", "kr"},
    {"Persian", "ir"},
    {"Polish", "pl"},
    {"PortugueseBrazil", "br"},
    {"PortuguesePortugal", "pt"},
    {"Russian", "ru"},
    {"Slovenian", "si"},
    {"Spanish", "es"},
    {"Swedish", "se"},
    {"Ukrainian", "ua"},
    {"Vietnamese", "vi"},
}};

const QString EnglishImage = QStringLiteral("flag");
const QString UnknownImage = QStringLiteral("xx");

// Image names are country codes, except that Vietnam is "vn" in the flag set ("vi" there is
// the US Virgin Islands).
QString flagFileName(const QString &imageName)
{
    const QString code = imageName == QLatin1String("vi") ? QStringLiteral("vn") : imageName;
    return code + QStringLiteral(".png");
}

} // namespace

QString FlagImageName(const QString &itemText)
{
    for (const auto &[language, image] : flagOfLanguage) {
        if (itemText == QLatin1String(language))
            return QLatin1String(image);
    }
    return UnknownImage;
}

QString FlagFolder()
{
    // Located once per process through the static, so a flag set installed later is not seen until
    // the application restarts.
    static const QString folder =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("flags/countries/16x11"),
                               QStandardPaths::LocateDirectory);
    return folder;
}

QIcon FlagPicture(const QString &imageName)
{
    if (imageName == EnglishImage)
        return AppIcon(QStringLiteral("flag-english"));
    const QString file =
        FlagFolder().isEmpty() ? QString() : QDir(FlagFolder()).filePath(flagFileName(imageName));
    // Example: "Klingon" maps to "xx" and shows the unknown icon. "German" maps to "de", which
    // falls back to the same icon when de.png is absent or the folder was not found.
    if (imageName == UnknownImage || file.isEmpty() || !QFileInfo(file).isFile())
        return AppIcon(QStringLiteral("flag-unknown"));
    return QIcon(file);
}
