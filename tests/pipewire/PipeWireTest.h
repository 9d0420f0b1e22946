#pragma once

#include "PipeWireSession.h"
#include "Signal.h"
#include "platform/pipewire/PipeWireAudioHardware.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace velmora::testing {

constexpr double kToneRms = 0.5 / 1.4142135623730951; // the players' 0.5 sine at 440 Hz

// The RMS of a tone of `hz` on one channel over the last half second of a
// recording, where it runs without a break; absent when too little of it
// does or when it holds tones that `hz` does not explain.
inline ToneMeasure<double> toneLevel(const Signal& s, int channel, double hz = 440) {
    const auto amplitude = steadyToneAmplitudes(s.tail(channel, 0.5), {hz});
    if (amplitude) return {(*amplitude)[0] / std::numbers::sqrt2, {}, {}};
    return {std::nullopt, amplitude.unexplained,
            "channel " + std::to_string(channel) + ": " + amplitude.failure};
}

// The level of the players' tone (or of `hz`) on both channels, as toneLevel
// measures it; a channel that holds other tones names them before one that
// ran too broken to measure.
inline ToneMeasure<std::array<double, 2>> toneLevels(const Signal& s, double hz = 440) {
    std::array<double, 2> levels;
    std::string broken; // why the first channel too broken to measure is
    for (int channel : {0, 1}) {
        auto level = toneLevel(s, channel, hz);
        if (level)
            levels[std::size_t(channel)] = *level;
        else if (!level.broken())
            return {std::nullopt, std::move(level.unexplained), std::move(level.failure)};
        else if (broken.empty())
            broken = std::move(level.failure);
    }
    if (!broken.empty()) return {std::nullopt, {}, std::move(broken)};
    return {levels, {}, {}};
}

// A private PipeWire session with "tone.wav" in its folder, and the hardware
// connected to it; the test skips when PipeWire is not installed.
class PipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<PipeWireSession>();
        if (!session_->available())
            GTEST_SKIP() << "PipeWire is not installed: " << session_->failure().toStdString();
        ASSERT_TRUE(session_->failure().isEmpty()) << session_->failure().toStdString();
        ASSERT_TRUE(writeTone(session_->path("tone.wav"), 440, 0.5f, 30));
        QString error;
        hardware_ = PipeWireAudioHardware::connect(error);
        ASSERT_TRUE(hardware_) << error.toStdString();
    }
    void TearDown() override {
        hardware_.reset();
        session_.reset();
    }

    AudioObjectID device(const QString& uid) {
        for (AudioObjectID id : hardware_->devices().value) {
            if (hardware_->deviceUID(id).value == uid) return id;
        }
        return kAudioObjectUnknown;
    }

    Client play(const QString& file = "tone.wav", const QStringList& extra = {}) {
        return session_->play(file, extra);
    }

    // The process object of a player once PipeWire has its stream.
    AudioObjectID processOf(const QProcess& player) {
        AudioObjectID process = kAudioObjectUnknown;
        waitFor(
            [&] {
                process =
                    hardware_->translatePIDToProcessObject(std::int32_t(player.processId())).value;
                return process != kAudioObjectUnknown;
            },
            5000);
        return process;
    }

    // A lingering null node made by another client, as a user's own device.
    void createNullNode(const QString& name, const QString& description,
                        const QString& mediaClass) {
        session_->run("pw-cli",
                      {"create-node", "adapter",
                       QStringLiteral("{ factory.name = support.null-audio-sink node.name = %1 "
                                      "node.description = \"%2\" media.class = %3 "
                                      "audio.position = \"FL,FR\" object.linger = true }")
                           .arg(name, description, mediaClass)});
        ASSERT_TRUE(waitFor([&] { return device(name) != kAudioObjectUnknown; }, 20000))
            << name.toStdString();
    }

    // "Test Line In", a virtual source (an input device), fed by a second
    // client playing `file`; null when it could not be fed.
    Client feedLineIn(const QString& file) {
        createNullNode("test_line_in", "Test Line In", "Audio/Source/Virtual");
        Client feeder = session_->start(
            "pw-play",
            {"-P", "{ node.name = line_feeder node.autoconnect = false }", session_->path(file)});
        // WirePlumber links no stream to a virtual source: link it by hand
        // once the player's ports exist.
        for (const char* channel : {"FL", "FR"}) {
            const QStringList ports = {QStringLiteral("line_feeder:output_%1").arg(channel),
                                       QStringLiteral("test_line_in:input_%1").arg(channel)};
            if (!waitFor([&] { return session_->succeeds("pw-link", ports); }, 20000))
                return nullptr;
        }
        return feeder;
    }

    void pause(int ms) {
        waitFor([] { return false; }, ms);
    }

    // What reaches the virtual microphone (or a sink) over a second.
    Signal record(const QString& target = "velmora_virtual_mic", bool sink = false) {
        Recorder recorder(*session_, target, sink);
        pause(1200);
        return recorder.stop();
    }

    std::unique_ptr<PipeWireSession> session_;
    std::unique_ptr<PipeWireAudioHardware> hardware_;
};

} // namespace velmora::testing
