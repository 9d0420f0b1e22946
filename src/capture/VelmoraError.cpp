/*
 * Resolves the user's text once, at construction, into UTF-8 bytes the exception owns, so what()
 * can return a pointer without converting anything.
 */
#include "capture/VelmoraError.h"

namespace velmora {

VelmoraError::VelmoraError(Case c, const QString& text) : case_(c), text_(text) {
    utf8_ = description().toUtf8();
}

QString VelmoraError::description() const {
    switch (case_) {
    case Case::tap:
    case Case::engine:
        return text_;
    case Case::noVirtualMic:
        return QStringLiteral(
            "Micro virtuel introuvable — réinstalle Velmora (le driver a peut-être été supprimé).");
    }
    return text_;
}

} // namespace velmora
