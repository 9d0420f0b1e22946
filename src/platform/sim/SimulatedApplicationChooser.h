#pragma once

#include "platform/ApplicationChooser.h"

namespace velmora {

// Offers the applications the test set.
class SimulatedApplicationChooser final : public ApplicationChooser {
public:
    std::vector<InstalledApplication> installedApplications() override { return applications; }

    std::vector<InstalledApplication> applications;
};

} // namespace velmora
