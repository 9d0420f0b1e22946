#pragma once

#include <QString>
#include <optional>

namespace velmora {

// Starting this application when the user logs in. Main thread only.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;

    // Absent on success, otherwise the platform's description of the failure.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual Status status() = 0;
};

} // namespace velmora
