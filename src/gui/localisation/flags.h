#pragma once

#include <QIcon>
#include <QString>

// The picture beside each language in the chooser, chosen by the item's text (exact, with case):
// "de" for German, "flag" for English, "xx" for a language without a picture of its own.
QString FlagImageName(const QString &itemText);

// The picture of an image name: a country's flag from the system's famfamfam flag set
// (16 x 11), or our own drawing for "flag" and "xx". A flag the system lacks shows as "xx".
QIcon FlagPicture(const QString &imageName);

// The folder of the flag set's 16 x 11 pictures; empty when the set is not installed.
QString FlagFolder();
