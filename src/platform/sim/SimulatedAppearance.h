#pragma once

#include "platform/SystemAppearance.h"

namespace velmora {

// A desktop whose colour scheme the test sets.
class SimulatedAppearance final : public SystemAppearance {
public:
    bool isDark() const override { return dark; }
    std::optional<bool> panelIsDark() const override { return panelDark; }
    void setDark(bool value) {
        dark = value;
        emit changed();
    }

    bool dark = false;
    std::optional<bool> panelDark;
};

} // namespace velmora
