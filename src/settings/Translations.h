#pragma once

#include <QHash>
#include <QString>

namespace velmora {

// The interface's French texts and their English entries. Built once, on first
// use, safely from any thread; never changed afterwards.
const QHash<QString, QString>& translationTable();

// A French interface text in `language`: its English entry for "en", the text
// itself otherwise.
QString translateText(const QString& text, const QString& language);

} // namespace velmora
