/*
 * Plays the desktop's part for a system tray: the test owns a private bus and a virtual display,
 * offers a watcher service on that bus, starts the real program as a child process and questions
 * its tray item over D-Bus. The bus, the display and the watcher must be up before the program
 * starts, since it looks for them from its environment. Answers arrive as typed streams, which
 * readNode and readPixmap unpack strictly in the order of their signatures. callWaiting keeps the
 * event loop turning during a question, because this process also serves the program's own calls.
 */
#include "PrivateBus.h"
#include "StatusNotifierWatcher.h"
#include "VirtualDisplay.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// One entry of a dbusmenu layout: (id, properties, children).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// Recurses through the layout. Children sit in an array of variants, so one level of QDBusVariant
// is peeled off before the inner structure can be read as a node. The begin and end calls must
// pair up in this order, or the stream is read out of step.
MenuNode readNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.append(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The first image of an IconPixmap, a(iiay) of ARGB32 in network order.
QImage readPixmap(const QDBusArgument& argument) {
    // Stays null when the array is empty or its first entry is malformed, which the caller asserts
    // on.
    QImage image;
    argument.beginArray();
    if (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // The byte count must match before the bytes are indexed: 22 by 15 pixels need exactly
        // 1320, and a shorter array would be read past its end.
        if (width > 0 && height > 0 && bytes.size() == width * height * 4) {
            image = QImage(width, height, QImage::Format_ARGB32);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The bytes of a pixel come as alpha, red, green, blue whatever the machine's
                    // byte order, so they are picked one by one. Pixel (1, 2) of an image 22 wide
                    // starts at 4 × (2 × 22 + 1) = 180.
                    const auto* p =
                        reinterpret_cast<const uchar*>(bytes.constData()) + 4 * (y * width + x);
                    image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
        }
    }
    // Further sizes are read and dropped, so that the array is used up before it is closed.
    while (!argument.atEnd()) {
        argument.beginStructure();
        int w, h;
        QByteArray b;
        argument >> w >> h >> b;
        argument.endStructure();
    }
    argument.endArray();
    return image;
}

// A call that keeps answering the application while it waits: the item
// asks the host too.
QDBusMessage callWaiting(QDBusConnection& bus, const QDBusMessage& message) {
    // The call itself times out after 20 s, before the 25 s wait does, so a silent peer normally
    // ends as an error reply that the caller can print.
    QDBusPendingCall pending = bus.asyncCall(message, 20000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 25000))
        ADD_FAILURE() << "no answer within 25 s";
    return pending.reply();
}

// A connection's name is free again once its bus is gone: a test run again
// in the same process connects to its own new bus.
TEST(PrivateBus, EachBusGivesAConnectionUnderTheSameName) {
    for (int run = 0; run < 2; ++run) {
        PrivateBus bus;
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        EXPECT_TRUE(bus.connect(QStringLiteral("again")).isConnected()) << "bus " << run;
    }
}

// The application on a real X display and a private session bus with a
// tray host: its item registers, shows the icon drawn for any panel and
// carries the three entries over dbusmenu.
TEST(Tray, TheItemRegistersWithTheHostWithItsIconAndItsThreeEntries) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QDBusConnection host = bus.connect(QStringLiteral("tray-host"));
    ASSERT_TRUE(host.isConnected());
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals |
                                        QDBusConnection::ExportAllProperties));
    // The name is claimed after the object is exported, so whoever sees the name appear finds the
    // object already there.
    ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    QTemporaryDir scratch;
    const QProcessEnvironment environment = desktopEnvironment(display.name, bus.address, scratch);
    QProcess velmora;
    velmora.setProcessEnvironment(environment);
    // The program's error output goes straight to the test's own, where its messages can explain a
    // failure.
    velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmora.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(velmora.waitForStarted());

    // Waiting has to run the event loop: the program's registration call is delivered to the
    // watcher through it.
    const bool registered = QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 30000);
    if (!registered) {
        velmora.terminate();
        velmora.waitForFinished();
        FAIL() << "no tray item registered";
    }
    const QString item = watcher.items.first();

    // The icon: the static artwork, white with a dark outline.
    QDBusMessage get = QDBusMessage::createMethodCall(
        item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes the interface and the property name and answers with a variant, hence the
    // unwrapping from QDBusVariant to QVariant to the raw argument below.
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    const QDBusMessage icon = callWaiting(host, get);
    ASSERT_EQ(icon.type(), QDBusMessage::ReplyMessage) << icon.errorMessage().toStdString();
    const QImage image = readPixmap(
        icon.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>());
    ASSERT_FALSE(image.isNull());
    int light = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Skips antialiased pixels, whose colour is blended, so that just solid ink and solid
            // outline are counted.
            if (c.alpha() < 250) continue;
            light += c.lightness() > 230;
            dark += c.lightness() < 40;
        }
    EXPECT_GT(light, 20) << "white ink";
    EXPECT_GT(dark, 20) << "a dark outline";

    // The menu: its three entries and two dividers, with their shortcuts.
    get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuPath = callWaiting(host, get);
    ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage);
    const QString path =
        menuPath.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    ASSERT_FALSE(path.isEmpty());
    QDBusMessage layout = QDBusMessage::createMethodCall(
        item, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Asks for the tree from the root (id 0), to unlimited depth (−1), with no filter on the
    // properties. The reply carries a revision number first and the layout second.
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = callWaiting(host, layout);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    const MenuNode root = readNode(reply.arguments().at(1).value<QDBusArgument>());
    QStringList entries;
    QStringList shortcuts;
    for (const MenuNode& child : root.children) {
        // A dbusmenu peer may leave out properties that have their default value, so a missing
        // "visible" counts as true.
        if (child.properties.value(QStringLiteral("visible"), true).toBool() == false) continue;
        if (child.properties.value(QStringLiteral("type")).toString() == "separator") {
            entries.append(QStringLiteral("—"));
            continue;
        }
        entries.append(child.properties.value(QStringLiteral("label")).toString());
        QStringList keys;
        const QDBusArgument shortcut =
            child.properties.value(QStringLiteral("shortcut")).value<QDBusArgument>();
        // A shortcut is a list of chords, each a list of keys: one chord of "Control" and "Q"
        // becomes "Control+Q". An entry without the property gives an argument that is no array
        // and ends as an empty string, which keeps the list in step with the entries.
        if (shortcut.currentType() == QDBusArgument::ArrayType) {
            QList<QStringList> chords;
            shortcut >> chords;
            for (const QStringList& chord : chords)
                keys.append(chord.join('+'));
        }
        shortcuts.append(keys.join(' '));
    }
    EXPECT_EQ(entries,
              (QStringList{"Ouvrir Velmora", "—", "Réglages…", "—", "Quitter Velmora"}));
    EXPECT_EQ(shortcuts, (QStringList{"", "Control+,", "Control+Q"}));

    velmora.terminate();
    EXPECT_TRUE(velmora.waitForFinished(20000));
}

} // namespace
} // namespace velmora
