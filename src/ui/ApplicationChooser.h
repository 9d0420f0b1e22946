#pragma once

#include <QString>
#include <optional>

namespace velmora {

// Lets the user pick an application file to capture. The desktop's is a
// modal file dialog on the installed desktop entries; tests answer directly.
class ApplicationChooser {
public:
    virtual ~ApplicationChooser() = default;
    // The chosen file's path; absent when the user cancels.
    virtual std::optional<QString> chooseApplication() = 0;
};

// A modal file dialog opening in /usr/share/applications, accepting one
// existing .desktop file, its confirm button titled "Choisir".
class DesktopEntryChooser final : public ApplicationChooser {
public:
    std::optional<QString> chooseApplication() override;
};

} // namespace velmora
