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

// Where translators of the user interface find how to contribute.
inline QString TranslationUrl()
{
    return QStringLiteral("https://") + MakerHost + QStringLiteral("/translation/");
}

} // namespace Endpoints
