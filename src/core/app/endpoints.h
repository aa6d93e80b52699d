#pragma once

#include <QString>

// Production hosts and addresses, in one place.
namespace Endpoints {

inline const QString MakerHost = QStringLiteral("www.kestrova.com");

inline const QString OpenAIHost = QStringLiteral("api.openai.com");

inline const QString DeepgramHost = QStringLiteral("api.deepgram.com");
// Azure speech: the region is the first label of both hosts, joined to these by a dot.
inline const QString AzureTokenHostSuffix = QStringLiteral("api.cognitive.microsoft.com");
inline const QString AzureSpeechHostSuffix = QStringLiteral("stt.speech.microsoft.com");

// The IBM service address a new installation starts with (London).
inline const QString IbmDefaultUrl =
    QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/speech-to-text/api");

// http://<maker>/help/<product in lower case, blanks as '-'>/
inline QString OnlineHelpUrl(const QString &productName)
{
    return QStringLiteral("http://") + MakerHost + QStringLiteral("/help/") +
           productName.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QLatin1Char('/');
}

inline QString HowToUrl()
{
    return QStringLiteral("https://") + MakerHost + QStringLiteral("/blog/how-to-use-voxtrel/");
}

// The maker's web service: form posts to these paths, tried over https first.
inline const QString MakerCheckPath = QStringLiteral("/php/check2.php");
inline const QString MakerFeedbackPath = QStringLiteral("/php/feedback.php");

inline QString MakerAddress(const QString &scheme, const QString &path)
{
    return scheme + QStringLiteral("://") + MakerHost + path;
}

// The maker's home page, the address that stands in for a missing download address.
inline QString MakerHomeUrl()
{
    return QStringLiteral("http://") + MakerHost + QLatin1Char('/');
}

inline QString CreditsUrl()
{
    return QStringLiteral("https://") + MakerHost + QStringLiteral("/blog/credits-and-acknowledgements/");
}

inline QString UninstallHelpUrl()
{
    return QStringLiteral("http://") + MakerHost +
           QStringLiteral("/blog/how-to-uninstall-kestrova-software/");
}

// Where translators of the user interface find how to contribute.
inline QString TranslationUrl()
{
    return QStringLiteral("https://") + MakerHost + QStringLiteral("/translation/");
}

} // namespace Endpoints
