#include "ui/panel/ApplicationListModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmora {
namespace {

QStringList names(const ApplicationListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), ApplicationListModel::NameRole).toString();
    return out;
}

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
    EXPECT_EQ(names(model), (QStringList{"Ardour 10", "Ardour 8", "Audacity",
                                         QString::fromUtf8("Ève"), "zoom"}))
        << "case and accents aside";
    EXPECT_EQ(model.pathAt(2), "/a/audacity.desktop");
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
    for (const auto& c : cases) {
        model.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(names(model), c.expected) << c.filter;
    }
    EXPECT_EQ(changed.count(), 6);

    model.setFilter("aud");
    EXPECT_EQ(model.pathAt(0), "/a/audacity.desktop") << "rows index what is shown";
    model.setApplications({{"/b/audio.desktop", "Audio Recorder", ""}});
    EXPECT_EQ(names(model), QStringList{"Audio Recorder"}) << "a new list keeps the search";
}

} // namespace
} // namespace velmora
