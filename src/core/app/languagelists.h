#pragma once

#include <QStringList>

// Items and default index of the four service language lists.
QStringList IbmModelNames();         // 69 models
QStringList AzureLocaleNames();      // 140 items "<code> <English name> (<region>)"
QStringList OpenAILanguageNames();   // 101 items "<name> [<code>]"
QStringList DeepgramLanguageNames(); // 30 items "<name> [<code>]"

constexpr int IbmDefaultIndex = 18;     // "en-US_Multimedia"
constexpr int AzureDefaultIndex = 45;   // "en-US English (United States)"
constexpr int OpenAIDefaultIndex = 21;  // "English [en]"
constexpr int DeepgramDefaultIndex = 8; // "English (United States) [en-US]"
