#pragma once

#include "app/SystemAppearance.h"

namespace velmora {

// A desktop whose colour scheme the test sets.
class FakeAppearance : public SystemAppearance {
public:
    bool isDark() const override { return dark; }
    void setDark(bool value) {
        dark = value;
        emit changed();
    }

    bool dark = false;
};

} // namespace velmora
