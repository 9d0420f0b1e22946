/*
 * Tests how the desktop's light or dark shade is found, at three levels: a live object reacting to
 * palette changes, the static choice between competing hints, and the parsing of KDE's colour
 * file. Only the first touches application-wide state, the palette, and it puts that back.
 */
#include "platform/linux/DesktopAppearance.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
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
    // The spy must exist before the palette changes. No event loop runs in between, so the signal
    // has to arrive during setPalette() itself.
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

    // The checks above are EXPECTs, not ASSERTs, so a failed one still reaches this restore.
    QGuiApplication::setPalette(original);
}

TEST(DesktopAppearance, ThePanelShadeComesFromWhatTheDesktopTells) {
    struct Case {
        std::optional<QColor> kde;
        QString iconTheme;
        std::optional<std::uint32_t> scheme;
        std::optional<bool> dark;
    };
    // Hints disagree on purpose to prove the order: in the first row the dark colour wins over
    // scheme 2, which means light. An icon theme without "dark" in its name decides nothing and
    // passes the question on.
    const Case cases[] = {
        {QColor(49, 54, 59), "breeze", 2, true},        // KDE's colours first
        {QColor(239, 240, 241), "breeze-dark", 1, false},
        {std::nullopt, "Adwaita-dark", 2, true},        // then the icon theme
        {std::nullopt, "Papirus-Dark", std::nullopt, true},
        {std::nullopt, "Adwaita", 1, true},             // then the portal
        {std::nullopt, "Adwaita", 2, false},
        {std::nullopt, "hicolor", 0, std::nullopt},     // nobody says
        {std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopAppearance::panelIsDark(c.kde, c.iconTheme, c.scheme), c.dark)
            << c.iconTheme.toStdString();
}

TEST(DesktopAppearance, ReadsKdesWindowBackgroundFromKdeglobals) {
    QTemporaryDir dir;
    // Each call truncates the same file, so a case sees its own text alone; closing flushes it
    // before the parser reads.
    const auto read = [&](const QByteArray& text) {
        QFile file(dir.filePath("kdeglobals"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return DesktopAppearance::kdePanelColor(file.fileName());
    };
    // The alternate colour comes first, so taking the section's first entry would fail.
    EXPECT_EQ(read("[Colors:Window]\nBackgroundAlternate=1,2,3\nBackgroundNormal=49,54,59\n"),
              QColor(49, 54, 59));
    EXPECT_EQ(read("[Colors:View]\nBackgroundNormal=49,54,59\n"), std::nullopt);
    EXPECT_EQ(read("[Colors:Window]\nBackgroundNormal=49,54\n"), std::nullopt);
    // Neither a word nor a number above 255 is a colour component.
    EXPECT_EQ(read("[Colors:Window]\nBackgroundNormal=red,0,300\n"), std::nullopt);
    EXPECT_EQ(DesktopAppearance::kdePanelColor(dir.filePath("missing")), std::nullopt);
}

} // namespace
} // namespace velmora
