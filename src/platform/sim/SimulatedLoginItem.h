#pragma once

#include "platform/LoginItem.h"

namespace velmora {

// A login item whose status is only remembered. Main thread only.
class SimulatedLoginItem final : public LoginItem {
public:
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    Status status() override;

    void setStatus(Status status) { status_ = status; }
    // Registering then leaves the item waiting for the user's approval.
    void setRequiresApproval(bool requiresApproval) { requiresApproval_ = requiresApproval; }
    // Register and unregister fail with `error` and change nothing (absent: they work).
    void setFailure(std::optional<QString> error) { failure_ = std::move(error); }

private:
    Status status_ = Status::notRegistered;
    bool requiresApproval_ = false;
    std::optional<QString> failure_;
};

} // namespace velmora
