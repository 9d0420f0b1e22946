/*
 * Gathers what /proc tells about one process, and lists the processes worth asking about. read()
 * needs the stat file and gives up without it; the other sources are optional and leave their
 * fields at the defaults when they cannot be read. A process may exit between two reads, so the
 * parts need not all be filled in.
 */
#include "platform/linux/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

// A missing or unreadable file gives the same result as an empty one.
QByteArray readProc(std::int32_t pid, const char* file) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
}

} // namespace

std::optional<ProcessInfo> ProcessInfo::read(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const QByteArray stat = readProc(pid, "stat");
    if (stat.isEmpty()) return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    // pid (comm) state ... ; comm may hold spaces and parentheses.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    info.name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    // close + 2 steps over the parenthesis and the blank, so fields[0] is field 3 of stat, the
    // state, and field n is fields[n - 3].
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1) info.parent = fields[1].toInt();          // field 4 of stat
    if (fields.size() > 19) info.started = fields[19].toULongLong(); // field 22 of stat
    for (const QByteArray& line : readProc(pid, "status").split('\n')) {
        if (line.startsWith("Uid:"))
            info.owner = line.mid(4).simplified().split(' ').value(0).toUInt();
    }

    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!exe.isEmpty()) {
        info.executable = QFileInfo(exe).fileName();
    } else {
        // The exe link of another user's process is usually unreadable, while cmdline can be read.
        // Its arguments are separated by null bytes.
        const QByteArray argv0 = readProc(pid, "cmdline").split('\0').value(0);
        info.executable = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }

    // The two variables may come in either order, so they are judged after the loop. The = in the
    // first prefix keeps it from matching the second variable; 26 and 30 are the prefix lengths.
    QString launched;
    bool launchedHere = false;
    for (const QByteArray& variable : readProc(pid, "environ").split('\0')) {
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            launched = QString::fromLocal8Bit(variable.mid(26));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedHere = variable.mid(30).toInt() == pid;
    }
    // Children inherit the variable; only the launched process itself counts.
    if (launchedHere) info.launchedEntry = launched;

    for (const QByteArray& line : readProc(pid, "cgroup").split('\n')) {
        const QString unit = QFileInfo(QString::fromLocal8Bit(line)).fileName();
        static const QLatin1String prefix("app-flatpak-");
        if (!unit.startsWith(prefix) || !unit.endsWith(".scope")) continue;
        // For app-flatpak-org.a.B-42.scope, 28 characters less the prefix's 12 and the suffix's 6
        // leave the 10 of org.a.B-42. Cutting at the last dash, at 7, gives org.a.B and keeps
        // dashes inside an id.
        const QString rest = unit.mid(prefix.size(), unit.size() - prefix.size() - 6);
        const qsizetype dash = rest.lastIndexOf('-');
        if (dash > 0) info.flatpakID = rest.left(dash);
    }
    return info;
}

std::vector<std::int32_t> ProcessInfo::all() {
    std::vector<std::int32_t> pids;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // Names such as self are no numbers and are passed over. A process that exits before its
        // cmdline is read drops out as well.
        const std::int32_t pid = name.toInt(&number);
        if (number && !readProc(pid, "cmdline").isEmpty()) pids.push_back(pid);
    }
    return pids;
}

} // namespace velmora
