/*
 * Keeps a login item's state in memory: an injected failure is returned before the status is
 * touched, and the approval setting matters only when registering.
 */
#include "platform/sim/SimulatedLoginItem.h"

namespace velmora {

std::optional<QString> SimulatedLoginItem::registerItem() {
    if (failure_) return failure_;
    status_ = requiresApproval_ ? Status::requiresApproval : Status::enabled;
    return std::nullopt;
}

std::optional<QString> SimulatedLoginItem::unregisterItem() {
    if (failure_) return failure_;
    status_ = Status::notRegistered;
    return std::nullopt;
}

LoginItem::Status SimulatedLoginItem::status() {
    return status_;
}

} // namespace velmora
