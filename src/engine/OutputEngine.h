#pragma once

#include "platform/AudioHardware.h"

#include <memory>

namespace velmora {

class Limiter;
class ParamBox;
class RingSetBox;

// A started output on `deviceID` that plays the sum of a ring set at a volume
// through a limiter, from the 1-based device channel `firstChannel` on (below
// 2: the first two channels, without a channel map). The limiter's release
// follows the device's rate. Throws VelmoraError or PlatformError.
std::unique_ptr<AudioGraph> makeOutputEngine(AudioHardware& hardware, AudioObjectID deviceID,
                                             int firstChannel, std::shared_ptr<RingSetBox> ringSet,
                                             std::shared_ptr<Limiter> limiter,
                                             std::shared_ptr<ParamBox> volume);

} // namespace velmora
