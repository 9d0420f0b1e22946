#pragma once

#include "platform/ApplicationChooser.h"

namespace velmora {

// Answers the application file dialog with what the test set; absent is a
// cancelled dialog.
class SimulatedApplicationChooser final : public ApplicationChooser {
public:
    std::optional<QString> chooseApplication() override { return answer; }

    std::optional<QString> answer;
};

} // namespace velmora
