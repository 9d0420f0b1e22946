/*
 * Adds the embedded font files to Qt's font database, once per process.
 */
#include "ui/kit/Fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <mutex>

namespace velmora::Fonts {

int registerEmbedded() {
    static std::once_flag once;
    static int added = 0;
    std::call_once(once, [] {
        QDirIterator files(QStringLiteral(":/velmora/fonts"), {QStringLiteral("*.ttf")});
        // addApplicationFont returns -1 for a file it cannot load, which is not counted.
        while (files.hasNext())
            if (QFontDatabase::addApplicationFont(files.next()) >= 0) ++added;
    });
    return added;
}

} // namespace velmora::Fonts
