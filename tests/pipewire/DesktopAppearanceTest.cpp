#include "platform/linux/DesktopAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// Without a session bus the palette decides.
TEST(DesktopAppearance, FollowsThePaletteLightnessWithoutAPortal) {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus may answer for the desktop";
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "Qt's D-Bus thread synchronises through uninstrumented futexes";
#endif
    const QPalette original = QGuiApplication::palette();
    DesktopAppearance appearance;
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_GE(changed.count(), 1);

    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(appearance.isDark());

    QGuiApplication::setPalette(original);
}

} // namespace
} // namespace velmora
