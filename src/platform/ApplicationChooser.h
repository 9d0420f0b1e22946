#pragma once

#include <QString>
#include <vector>

namespace velmora {

// One installed application the user can pick.
struct InstalledApplication {
    QString path; // its application file
    QString name; // in the user's language
    QString icon; // an icon-theme name or a file path; may be empty
};

// The applications the user can pick a source from: on the desktop the
// desktop entries shown in menus, in tests a set list.
class ApplicationChooser {
public:
    virtual ~ApplicationChooser() = default;
    virtual std::vector<InstalledApplication> installedApplications() = 0;
};

} // namespace velmora
