#include "ManualAnimationClock.h"
#include "QuickFixture.h"
#include "ui/panel/EffectsPanelModel.h"

#include <QtQuickTest/quicktest.h>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

// The effects panel on its own, its animations driven by a clock the test
// moves, over a plain record standing in for the engine's.
class EffectsPanelViewTest : public testing::QuickFixture {
protected:
    EffectsPanelViewTest() {
        window->resize(260, 420);
        load(R"(
            import QtQuick
            import Velmora.Panel
            Item {
                required property var model
                EffectsPanel { objectName: "panel"; width: 260; fx: parent.model }
            }
        )",
             {{"model", QVariant::fromValue<QObject*>(&model)}});
        panel = find("panel");
    }
    ~EffectsPanelViewTest() override {
        // Before the model the view binds to is gone.
        if (panel) delete panel->parentItem();
    }

    // What the panel shows at one moment.
    struct Frame {
        qreal panel, lowcut, reverb;
        qreal lowcutChevron, reverbChevron;
    };
    Frame frame() {
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
        const auto shown = [this](const char* name) {
            QQuickItem* body = find(QStringLiteral("fxBody_") + QLatin1String(name));
            return body->isVisible() ? body->height() : 0.0;
        };
        const auto chevron = [this](const char* name) {
            return find(QStringLiteral("fxChevron_") + QLatin1String(name))->rotation();
        };
        return {panel->height(), shown("lowcut"), shown("reverb"), chevron("lowcut"),
                chevron("reverb")};
    }

    testing::ManualAnimationClock clock;
    FXParams fx;
    EffectsPanelModel model{ViewBinding<FXParams>{[this] { return fx; },
                                                  [this](FXParams f) {
                                                      fx = f;
                                                      model.refresh();
                                                  }}};
    QQuickItem* panel = nullptr;
};

TEST_F(EffectsPanelViewTest, SectionsOpenAndCloseWithTheEaseOutEveryTime) {
    clock.advanceMs(200);
    struct Step {
        const char* what;
        const char* header;
        const char* editFirst; // a control to use before clicking the header
        qreal Frame::*opened;  // the body open at the end, if any
    };
    const Step steps[] = {
        {"opening low cut", "fxSection_lowcut", nullptr, &Frame::lowcut},
        {"opening reverb, which closes low cut", "fxSection_reverb", "fxSegment_lowcut_2",
         &Frame::reverb},
        {"closing reverb", "fxSection_reverb", nullptr, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.editFirst) {
            // An edit refreshes every binding of the panel.
            click(find(step.editFirst));
            clock.advanceMs(200);
        }
        const Frame before = frame();
        click(find(step.header));
        std::vector<Frame> frames; // one per 10 ms
        for (int t = 10; t <= 200; t += 10) {
            clock.advanceMs(10);
            frames.push_back(frame());
        }
        const Frame& half = frames[6];
        const Frame& atEnd = frames[14];
        const Frame& last = frames.back();

        struct Part {
            qreal Frame::*body;
            qreal Frame::*chevron;
        };
        for (const Part part : {Part{&Frame::lowcut, &Frame::lowcutChevron},
                                Part{&Frame::reverb, &Frame::reverbChevron}}) {
            const bool open = part.body == step.opened;
            if (open) {
                EXPECT_GT(last.*part.body, 0);
            } else {
                EXPECT_EQ(last.*part.body, 0);
            }
            EXPECT_EQ(last.*part.chevron, open ? 90 : 0);
            EXPECT_EQ(atEnd.*part.body, last.*part.body) << "final at 150 ms";
            EXPECT_EQ(atEnd.*part.chevron, last.*part.chevron) << "final at 150 ms";
            if (before.*part.body == last.*part.body) continue; // not this section
            EXPECT_GT(half.*part.body, 0) << "moving at 70 ms";
            EXPECT_LT(half.*part.body, std::max(before.*part.body, last.*part.body))
                << "moving at 70 ms";
            EXPECT_GT(half.*part.chevron, 0) << "turning at 70 ms";
            EXPECT_LT(half.*part.chevron, 90) << "turning at 70 ms";
        }

        // The panel follows its bodies with nothing popping in or out at
        // either end: an ease-out's 10 ms steps are at most 13 % of the
        // whole change and never grow (give or take the layout's rounding
        // of each row to whole pixels).
        const qreal change = last.panel - before.panel;
        const qreal rounding = 1.5;
        ASSERT_GT(std::abs(change), 10);
        EXPECT_EQ(atEnd.panel, last.panel);
        qreal previous = before.panel, previousStep = std::abs(change);
        for (size_t i = 0; i < frames.size(); ++i) {
            const qreal stepSize = (frames[i].panel - previous) * (change > 0 ? 1 : -1);
            const int ms = int(i + 1) * 10;
            EXPECT_GE(stepSize, -rounding) << "at " << ms << " ms";
            EXPECT_LE(stepSize, 0.15 * std::abs(change) + rounding) << "at " << ms << " ms";
            EXPECT_LE(stepSize, previousStep + rounding) << "at " << ms << " ms";
            previous = frames[i].panel;
            previousStep = stepSize;
        }
    }
    EXPECT_EQ(fx.lowcut, 2);
}

} // namespace
} // namespace velmora
