#pragma once

#include "platform/sim/SimulatedAudioHardware.h"

#include <type_traits>
#include <ctime>
#include <memory>
#include <vector>

namespace velmora::bench {

// CPU time of the calling thread: on the manual clock the callbacks run on
// it, and time the thread spends preempted by other work is not counted.
inline double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The callback, or nothing while `on` is false (a render then leaves the
// buffers as the hardware handed them over: silent).
template <class Block> Block gated(Block block, const bool& on) {
    return [block = std::move(block), &on](auto&&... args) {
        using Result = decltype(block(args...));
        if constexpr (std::is_void_v<Result>) {
            if (on) block(args...);
        } else {
            return on ? block(args...) : Result{};
        }
    };
}

// A graph whose render and receiver callbacks can be switched off.
class GatedGraph final : public AudioGraph {
public:
    GatedGraph(std::unique_ptr<AudioGraph> inner, const bool& on)
        : inner_(std::move(inner)), on_(on) {}

    AudioUnit* outputUnit() override { return inner_->outputUnit(); }
    AudioUnit* inputUnit() override { return inner_->inputUnit(); }
    StreamFormat outputFormat() override { return inner_->outputFormat(); }
    StreamFormat inputFormat() override { return inner_->inputFormat(); }
    void attachSourceNode(const StreamFormat& format, RenderBlock render) override {
        inner_->attachSourceNode(format, gated(std::move(render), on_));
    }
    void attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) override {
        inner_->attachSinkNode(format, gated(std::move(receiver), on_));
    }
    std::optional<QString> start() override { return inner_->start(); }
    void stop() override { inner_->stop(); }
    bool isRunning() const override { return inner_->isRunning(); }
    void setFailureHandler(std::function<void(const QString&)> handler) override {
        inner_->setFailureHandler(std::move(handler));
    }

private:
    std::unique_ptr<AudioGraph> inner_;
    const bool& on_;
};

// The simulated hardware as the engine sees it, with every audio callback that
// the engine hands over switched on or off at once. Timing the simulation
// with them and then without them gives their cost from two readings of the
// CPU clock per run: a reading costs about a microsecond on some machines, as
// much as one short callback, so timing callbacks one by one would mostly
// measure the clock.
class GatedHardware final : public AudioHardware {
public:
    explicit GatedHardware(SimulatedAudioHardware& sim) : sim_(sim) {}

    // Whether the engine's callbacks run.
    bool engineOn = true;

    Result<std::vector<AudioObjectID>> devices() override { return sim_.devices(); }
    Result<AudioObjectID> defaultOutputDevice() override { return sim_.defaultOutputDevice(); }
    void addDefaultOutputDeviceListener(std::function<void()> callback) override {
        sim_.addDefaultOutputDeviceListener(std::move(callback));
    }
    Result<std::vector<AudioObjectID>> processObjects() override { return sim_.processObjects(); }
    Result<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) override {
        return sim_.translatePIDToProcessObject(pid);
    }
    Result<std::int32_t> processPID(AudioObjectID p) override { return sim_.processPID(p); }
    Result<bool> processIsRunningOutput(AudioObjectID p) override {
        return sim_.processIsRunningOutput(p);
    }
    Result<QString> processBundleID(AudioObjectID p) override { return sim_.processBundleID(p); }
    Result<QString> deviceName(AudioObjectID d) override { return sim_.deviceName(d); }
    Result<QString> deviceUID(AudioObjectID d) override { return sim_.deviceUID(d); }
    Result<std::vector<std::uint32_t>> streamConfiguration(AudioObjectID d, Scope s) override {
        return sim_.streamConfiguration(d, s);
    }
    Result<std::uint32_t> streamCount(AudioObjectID d, Scope s) override {
        return sim_.streamCount(d, s);
    }
    Result<std::uint32_t> transportType(AudioObjectID d) override { return sim_.transportType(d); }
    Result<double> nominalSampleRate(AudioObjectID d) override { return sim_.nominalSampleRate(d); }
    OSStatus setBufferFrameSize(AudioObjectID d, std::uint32_t frames) override {
        return sim_.setBufferFrameSize(d, frames);
    }
    Result<AudioObjectID> createProcessTap(const TapDescription& description) override {
        return sim_.createProcessTap(description);
    }
    OSStatus destroyProcessTap(AudioObjectID tap) override { return sim_.destroyProcessTap(tap); }
    Result<AudioObjectID> createAggregateDevice(const AggregateDescription& d) override {
        return sim_.createAggregateDevice(d);
    }
    OSStatus destroyAggregateDevice(AudioObjectID d) override {
        return sim_.destroyAggregateDevice(d);
    }
    Result<IOProcID> createIOProcID(AudioObjectID d, IOBlock block) override {
        return sim_.createIOProcID(d, gated(std::move(block), engineOn));
    }
    OSStatus startDevice(AudioObjectID d, IOProcID p) override { return sim_.startDevice(d, p); }
    OSStatus stopDevice(AudioObjectID d, IOProcID p) override { return sim_.stopDevice(d, p); }
    OSStatus destroyIOProcID(AudioObjectID d, IOProcID p) override {
        return sim_.destroyIOProcID(d, p);
    }
    std::unique_ptr<AudioGraph> makeGraph() override {
        return std::make_unique<GatedGraph>(sim_.makeGraph(), engineOn);
    }

private:
    SimulatedAudioHardware& sim_;
};

} // namespace velmora::bench
