#pragma once

#include "platform/Workspace.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// How long a launched application is given to settle before it joins the mix.
inline constexpr int kLaunchSettleMilliseconds = 1500;

// Launches the application at `location` and, once the launch completes, on
// the main thread and kLaunchSettleMilliseconds later, calls `join` with the
// launched pid, or with absent when the launch failed (the caller then says
// "Impossible de lancer"). Nothing is called once `context` is gone.
void launchThenJoin(Workspace& workspace, const QString& location, QObject* context,
                    std::function<void(std::optional<std::int32_t> pid)> join);

} // namespace velmora
