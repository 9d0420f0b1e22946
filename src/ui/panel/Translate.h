#pragma once

#include <QString>
#include <functional>

namespace velmora {

// The translation of an interface text, as AppSettings::t gives it; the
// builders of menus and options take it so tests can pass their own.
using Translate = std::function<QString(const QString&)>;

} // namespace velmora
