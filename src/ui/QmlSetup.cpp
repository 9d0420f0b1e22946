/*
 * Readies a QML engine with the embedded fonts and qrc:/ imports.
 */
#include "ui/QmlSetup.h"

#include "ui/Fonts.h"

#include <QQmlEngine>

namespace velmora {

void setUpQml(QQmlEngine& engine) {
    Fonts::registerEmbedded();
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace velmora
