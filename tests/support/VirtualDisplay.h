#pragma once

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora {

// An image in the X window dump format of a 24-bit screen, its pixels
// packed in three bytes or padded to four; null when it is not one.
inline QImage readWindowDump(const QByteArray& dump) {
    QDataStream in(dump); // the header's fields are big-endian
    quint32 header[25];
    for (quint32& field : header)
        in >> field;
    const quint32 headerSize = header[0], width = header[4], height = header[5],
                  byteOrder = header[7], bytesPerPixel = header[11] / 8, bytesPerLine = header[12],
                  colours = header[19];
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (in.status() != QDataStream::Ok || bytesPerPixel < 3 || bytesPerPixel > 4 ||
        bytesPerLine < bytesPerPixel * width || dump.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 row = 0; row < height; ++row)
        for (quint32 column = 0; column < width; ++column) {
            const auto* p = reinterpret_cast<const uchar*>(dump.constData()) + pixels +
                            row * bytesPerLine + bytesPerPixel * column;
            const uchar* last = p + bytesPerPixel - 1;
            const quint32 value = byteOrder == 0 ? p[0] | p[1] << 8 | p[2] << 16
                                                 : last[0] | last[-1] << 8 | last[-2] << 16;
            image.setPixel(int(column), int(row), value);
        }
    return image;
}

// A virtual X display on a free number, gone with it.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& size = QStringLiteral("1280x800")) {
        // Two servers looking for a free number at once can both settle on
        // one, and the loser's clients then cannot connect: tests start their
        // servers one at a time, each until it has told its number.
        const QByteArray lockPath = QDir::temp().filePath(kStartLock).toLocal8Bit();
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        // Goes with the test even when the test dies.
        server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-fbdir"), framebuffer.path()});
        while (server.waitForReadyRead(20000) && !server.canReadLine()) {
        }
        const QString number = QString::fromUtf8(server.readLine()).trimmed();
        if (!number.isEmpty()) name = QLatin1Char(':') + number;
        if (lock >= 0) ::close(lock);
    }
    ~VirtualDisplay() {
        server.terminate();
        server.waitForFinished();
    }

    // What the screen shows, read from the server's frame buffer. Reading
    // the root window instead (xwd -root) reports a window with an alpha
    // channel as its own pixels over its whole rectangle, its transparent
    // ones black, whatever the screen shows beneath.
    QImage screen() const {
        QFile file(framebuffer.filePath(QStringLiteral("Xvfb_screen0")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return readWindowDump(file.readAll());
    }

    QTemporaryDir framebuffer;

    // Also taken by the shell tests that start a server.
    static constexpr const char* kStartLock = "velmora-xvfb-start.lock";

    QProcess server;
    QString name;
};

// The environment of the application on `display` and the session bus at
// `bus`: nothing of the user's desktop, its settings and runtime folders in
// `scratch`.
inline QProcessEnvironment desktopEnvironment(const QString& display, const QString& bus,
                                              const QTemporaryDir& scratch) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY",
                             "PIPEWIRE_REMOTE", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath("data"));
    const QString runtime = scratch.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

} // namespace velmora
