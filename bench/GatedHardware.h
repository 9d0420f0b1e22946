#pragma once

#include "platform/sim/SimulatedAudioHardware.h"

#include <algorithm>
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

// What one reading of that clock adds to a measured interval (it is a system
// call, not small beside a short callback): the median of many back-to-back
// readings, subtracted once per callback.
inline double clockCostSeconds() {
    static const double cost = [] {
        std::vector<double> gaps;
        for (int i = 0; i < 2001; ++i) {
            const double a = threadCPUSeconds();
            gaps.push_back(threadCPUSeconds() - a);
        }
        std::nth_element(gaps.begin(), gaps.begin() + 1000, gaps.end());
        return gaps[1000];
    }();
    return cost;
}

// Adds the CPU time spent inside a callback to `total`.
template <class Block> Block timed(Block block, double& total) {
    return [block = std::move(block), &total, cost = clockCostSeconds()](auto&&... args) {
        const double start = threadCPUSeconds();
        if constexpr (std::is_void_v<decltype(block(args...))>) {
            block(args...);
            total += threadCPUSeconds() - start - cost;
        } else {
            auto result = block(args...);
            total += threadCPUSeconds() - start - cost;
            return result;
        }
    };
}

// A graph whose render and receiver callbacks are timed.
class TimedGraph final : public AudioGraph {
public:
    TimedGraph(std::unique_ptr<AudioGraph> inner, double& total)
        : inner_(std::move(inner)), total_(total) {}

    AudioUnit* outputUnit() override { return inner_->outputUnit(); }
    AudioUnit* inputUnit() override { return inner_->inputUnit(); }
    StreamFormat outputFormat() override { return inner_->outputFormat(); }
    StreamFormat inputFormat() override { return inner_->inputFormat(); }
    void attachSourceNode(const StreamFormat& format, RenderBlock render) override {
        inner_->attachSourceNode(format, timed(std::move(render), total_));
    }
    void attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) override {
        inner_->attachSinkNode(format, timed(std::move(receiver), total_));
    }
    std::optional<QString> start() override { return inner_->start(); }
    void stop() override { inner_->stop(); }
    bool isRunning() const override { return inner_->isRunning(); }
    void setFailureHandler(std::function<void(const QString&)> handler) override {
        inner_->setFailureHandler(std::move(handler));
    }

private:
    std::unique_ptr<AudioGraph> inner_;
    double& total_;
};

// The simulated hardware as the engine sees it, with every audio callback that
// the engine hands over timed; the simulation's own work is not counted.
class TimedHardware final : public AudioHardware {
public:
    explicit TimedHardware(SimulatedAudioHardware& sim) : sim_(sim) {}

    // Seconds spent in the engine's callbacks so far.
    double callbackSeconds = 0.0;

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
        return sim_.createIOProcID(d, timed(std::move(block), callbackSeconds));
    }
    OSStatus startDevice(AudioObjectID d, IOProcID p) override { return sim_.startDevice(d, p); }
    OSStatus stopDevice(AudioObjectID d, IOProcID p) override { return sim_.stopDevice(d, p); }
    OSStatus destroyIOProcID(AudioObjectID d, IOProcID p) override {
        return sim_.destroyIOProcID(d, p);
    }
    std::unique_ptr<AudioGraph> makeGraph() override {
        return std::make_unique<TimedGraph>(sim_.makeGraph(), callbackSeconds);
    }

private:
    SimulatedAudioHardware& sim_;
};

} // namespace velmora::bench
