/*
 * Lists the installed applications from freshly refreshed entries: those that are visible and have
 * a usable command, with the id standing in for an empty name.
 */
#include "platform/linux/DesktopEntryChooser.h"

namespace velmora {

std::vector<InstalledApplication> DesktopEntryChooser::installedApplications() {
    entries_.refresh();
    std::vector<InstalledApplication> applications;
    for (const auto& [id, entry] : entries_.all())
        if (entry.visible() && entry.command())
            applications.push_back({entry.path(), entry.name().isEmpty() ? id : entry.name(),
                                    entry.icon()});
    return applications;
}

} // namespace velmora
