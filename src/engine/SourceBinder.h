#pragma once

#include "platform/AudioHardware.h"
#include "platform/Workspace.h"
#include "sources/AudioSource.h"

#include <QMap>
#include <optional>

namespace velmora {

// Finds a selected source on the machine as it is now. An application is the
// same source whatever its process: when the process it was chosen with is
// gone, another process of the same application (same bundle identifier)
// that has audio takes its place. A device is known by its UID, learnt the
// first time the source is bound, never by its numeric id, which the system
// may give to another device after it re-enumerates. Main thread only.
class SourceBinder {
public:
    SourceBinder(AudioHardware& hardware, Workspace& workspace);

    // What to capture for `source` now; absent when its application or device
    // is not there.
    std::optional<AudioSource> bind(const AudioSource& source);
    // Whether what `source` was bound to is still there.
    bool present(const AudioSource& source, const AudioSource& bound);

private:
    std::optional<QString> uidOf(const AudioSource& source);

    AudioHardware& hardware_;
    Workspace& workspace_;
    QMap<QString, QString> uids_; // source key -> device UID
};

} // namespace velmora
