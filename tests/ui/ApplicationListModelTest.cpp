/*
 * Checks how the list model sorts, filters and finds icons for a set of installed applications. A
 * test fills a model of its own through setApplications, then reads it back by row, either as
 * names or through pathAt and the icon role. Rows count what is shown after sorting and filtering,
 * not positions in the list handed in. The icon test also changes environment variables shared by
 * the whole process, so it saves them first and puts them back at its end.
 */
#include "ui/panel/ApplicationListModel.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// Collects the names in row order, so one comparison checks the order, the filter and the row
// count together.
QStringList names(const ApplicationListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), ApplicationListModel::NameRole).toString();
    return out;
}

// The first field comes back from pathAt, the second is the shown name and the third feeds the
// icon role. The blank entry's name is two spaces, which counts as nameless.
std::vector<InstalledApplication> installed() {
    return {{"/a/zoom.desktop", "zoom", "zoom"},
            {"/a/ardour.desktop", "Ardour 10", ""},
            {"/a/eve.desktop", QString::fromUtf8("Ève"), ""},
            {"/a/blank.desktop", "  ", ""},
            {"/a/ardour8.desktop", "Ardour 8", ""},
            {"/a/audacity.desktop", "Audacity", "/no/such/icon.png"}};
}

TEST(ApplicationListModelTest, SortsByNameCaseAndAccentsAsideAndLeavesOutNamelessEntries) {
    ApplicationListModel model;
    model.setApplications(installed());
    // Digits compare as characters, so "Ardour 10" precedes "Ardour 8". By raw code points "Ève"
    // would land after "zoom", since È (U+00C8) is above z (U+007A).
    EXPECT_EQ(names(model), (QStringList{"Ardour 10", "Ardour 8", "Audacity",
                                         QString::fromUtf8("Ève"), "zoom"}))
        << "case and accents aside";
    EXPECT_EQ(model.pathAt(2), "/a/audacity.desktop");
    // Five of the six entries have names, so the valid rows are 0 to 4.
    EXPECT_EQ(model.pathAt(5), QString()) << "past the end";
    EXPECT_EQ(model.pathAt(-1), QString());
    EXPECT_TRUE(model.data(model.index(2), ApplicationListModel::IconRole).value<QImage>().isNull())
        << "a missing icon file is no icon, not a failure";
}

TEST(ApplicationListModelTest, SearchNarrowsByPartOfTheNameCaseAndAccentsAside) {
    ApplicationListModel model;
    model.setApplications(installed());
    QSignalSpy changed(&model, &ApplicationListModel::filterChanged);
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"ard", {"Ardour 10", "Ardour 8"}},
        {"OUR 1", {"Ardour 10"}},
        {"eve", {QString::fromUtf8("Ève")}},
        {"  zo ", {"zoom"}},
        {"nothing", {}},
        {"", {"Ardour 10", "Ardour 8", "Audacity", QString::fromUtf8("Ève"), "zoom"}},
    };
    // The filters replace one another on the same model. "OUR 1" matches inside "Ardour 10" only,
    // and the spaces around "zo" are ignored.
    for (const auto& c : cases) {
        model.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(names(model), c.expected) << c.filter;
    }
    // Each case differs from the filter before it, the final empty one included, so each gives one
    // signal.
    EXPECT_EQ(changed.count(), 6);

    model.setFilter("aud");
    EXPECT_EQ(model.pathAt(0), "/a/audacity.desktop") << "rows index what is shown";
    model.setApplications({{"/b/audio.desktop", "Audio Recorder", ""}});
    EXPECT_EQ(names(model), QStringList{"Audio Recorder"}) << "a new list keeps the search";
}

// Icons of older entries: a picture in a data folder's pixmaps, named with
// or without its extension. The icon theme has none of them (the offscreen
// platform has no theme, as GNOME's lookup has no pixmaps folder).
TEST(ApplicationListModelTest, IconsOutsideTheThemeComeFromThePixmapsFolder) {
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("pixmaps"));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(data.filePath("pixmaps/legacy.png")));
    ASSERT_TRUE(picture.save(data.filePath("pixmaps/drawn.xpm")));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME"), dataDirs = qgetenv("XDG_DATA_DIRS");
    // This folder is never created, so the pictures can be reached only through XDG_DATA_DIRS
    // below.
    qputenv("XDG_DATA_HOME", data.filePath("home").toUtf8());
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());

    const struct {
        QString icon;
        bool shown;
    } cases[] = {
        {"legacy", true},
        {"legacy.png", true},
        {"legacy.svg", true}, // the extension is set aside: any picture of that name
        {"drawn.xpm", true},
        {data.filePath("pixmaps/legacy.png"), true},
        {"missing", false},
        {"legacy.txt", false},
    };
    std::vector<InstalledApplication> applications;
    for (const auto& c : cases)
        applications.push_back({"/a/" + c.icon + ".desktop", "entry " + c.icon, c.icon});
    ApplicationListModel model;
    model.setApplications(applications);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString name = model.data(model.index(row), ApplicationListModel::NameRole).toString();
        const QImage icon = model.data(model.index(row), ApplicationListModel::IconRole).value<QImage>();
        // The model sorts its rows, so a row is matched to its case by name, not by index.
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const auto& c) { return "entry " + c.icon == name; });
        ASSERT_NE(c, std::end(cases));
        EXPECT_EQ(!icon.isNull(), c->shown) << name.toStdString();
        if (!icon.isNull()) {
            // Reading this pixel needs an image at least 25 pixels wide and high, so a tiny icon
            // fails too.
            EXPECT_EQ(icon.pixelColor(24, 24), QColor(Qt::red)) << name.toStdString();
        }
    }

    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", dataDirs);
}

} // namespace
} // namespace velmora
