#pragma once

#include "AnimationWatch.h"
#include "QuickFixture.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Readable failures for the interface's texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velmora::testing {

// A view test of the panel's QML: fails on any warning the Velmora.Panel
// documents print (a binding to a missing property, a type error), and
// removes the views before the models they bind to are gone.
class PanelFixture : public QuickFixture {
protected:
    PanelFixture();
    ~PanelFixture() override;
    void TearDown() override;

    // Clicks the item's centre and lets the scene come to rest.
    void tap(QQuickItem* item);
    // Waits for every animation to end and the layouts to settle.
    void settle();
    // The text of a Text item found by objectName.
    QString textOf(const QString& objectName) const;
    // Presses at `from` and moves to `to` (item coordinates) before release.
    void drag(QQuickItem* item, QPointF from, QPointF to);

    AnimationWatch animations;

public:
    static QStringList& warnings();
};

} // namespace velmora::testing
