/*
 * Registers the embedded fonts and adds the resource root to the engine's import paths.
 */
#include "ui/kit/QmlSetup.h"

#include "ui/kit/Fonts.h"

#include <QQmlEngine>

namespace velmora {

void setUpQml(QQmlEngine& engine) {
    Fonts::registerEmbedded();
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace velmora
