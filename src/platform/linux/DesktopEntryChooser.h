#pragma once

#include "platform/ApplicationChooser.h"

namespace velmora {

// A modal file dialog opening in /usr/share/applications, accepting one
// existing .desktop file, its confirm button titled "Choisir".
class DesktopEntryChooser final : public ApplicationChooser {
public:
    std::optional<QString> chooseApplication() override;
};

} // namespace velmora
