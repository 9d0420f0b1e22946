#pragma once

#include "platform/ApplicationChooser.h"
#include "platform/linux/DesktopEntries.h"

namespace velmora {

// The application entries of the XDG data directories that menus show.
class DesktopEntryChooser final : public ApplicationChooser {
public:
    std::vector<InstalledApplication> installedApplications() override;

private:
    DesktopEntries entries_;
};

} // namespace velmora
