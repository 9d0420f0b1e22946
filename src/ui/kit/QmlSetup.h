#pragma once

class QQmlEngine;

namespace velmora {

// Prepares an engine to load the interface: the embedded faces, and the
// module Velmora.Ui, which lives in the program's resources.
void setUpQml(QQmlEngine& engine);

} // namespace velmora
