/*
 * Decides whether Qt Quick draws in software by asking OpenGL for its renderer name. A forked
 * child creates the context and writes the name into a pipe; the parent reads until end of file or
 * timeout, ends the child and matches the text against known CPU rasterisers. No text counts as no
 * usable OpenGL.
 */
#include "app/QuickBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr int kProbeTimeoutMs = 5000;

QString openGLRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* renderer =
        reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, since the characters belong to the driver.
    QString text = renderer ? QString::fromLatin1(renderer) : QString();
    context.doneCurrent();
    return text;
}

// The renderer string as a child process with its own application object
// sees it; empty when the child could not tell within the time allowed.
QString probedRenderer(int argc, char** argv) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (child == 0) {
        close(fds[0]);
        QGuiApplication application(argc, argv);
        const QByteArray text = openGLRenderer().toUtf8();
        const ssize_t written = write(fds[1], text.constData(), size_t(text.size()));
        // _exit skips the destructors and exit handlers, so the child ends without running cleanup
        // copied from the parent.
        _exit(written == text.size() ? 0 : 1);
    }
    // The parent's own write end has to go first: while it is open, read never reports end of file
    // and the loop would end only by timeout.
    close(fds[1]);
    QByteArray text;
    pollfd reader{fds[0], POLLIN, 0};
    char buffer[256];
    // The time limit applies to each wait, not to the whole exchange.
    while (poll(&reader, 1, kProbeTimeoutMs) > 0) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, n);
    }
    close(fds[0]);
    kill(child, SIGKILL); // a child that hangs is not waited for again
    waitpid(child, nullptr, 0);
    return QString::fromUtf8(text);
}

} // namespace

bool isSoftwareRasteriser(const QString& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

void chooseQuickBackend(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const QString renderer = probedRenderer(argc, argv);
    if (renderer.isEmpty() || isSoftwareRasteriser(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace velmora
