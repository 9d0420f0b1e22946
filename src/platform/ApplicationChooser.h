#pragma once

#include <QString>
#include <optional>

namespace velmora {

// Lets the user pick an application file to capture: on the desktop a modal
// file dialog on the installed desktop entries, in tests a set answer.
class ApplicationChooser {
public:
    virtual ~ApplicationChooser() = default;
    // The chosen file's path; absent when the user cancels.
    virtual std::optional<QString> chooseApplication() = 0;
};

} // namespace velmora
