#pragma once

#include "microphone/speechengine.h"

#include <QString>
#include <memory>

// The offline engine: PocketSphinx with its US English model, from the microphone module.
// Throws MicrophoneError: NoRecognizer when the model is missing or does not load, Failed when
// the module cannot be loaded. An empty folder means the installed model.
std::unique_ptr<SpeechEngine> MakePocketSphinxEngine(const QString &modelFolder = {});

// Where the installed model lies; empty when the module cannot be loaded.
QString PocketSphinxModelFolder();
