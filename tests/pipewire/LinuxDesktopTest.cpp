/*
 * Tests Linux desktop integration: parsing desktop entries, matching running processes to entries,
 * launching entries and registering a login item. The plain tests hand bytes straight to
 * DesktopEntry. The Desktop tests work on a temporary XDG tree instead, and compare what
 * LinuxWorkspace or XdgLoginItem answers with real files and processes. Order matters there: the
 * environment is redirected first, then the entry files are written, and after that the workspace
 * is built and queried.
 */
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/ProcessInfo.h"
#include "platform/linux/XdgLoginItem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

// Points the XDG variables at a temporary folder for one test.
class Desktop : public ::testing::Test {
protected:
    // Saves the old values before overwriting them, so the variables are redirected for the length
    // of one test and later ones see the original environment.
    void SetUp() override {
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "LANG", "LC_ALL", "LC_MESSAGES"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", dir_.filePath("home").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dir_.filePath("system").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toLocal8Bit());
        // LC_ALL and LC_MESSAGES take precedence over LANG. With either one set, changing LANG in
        // the language test would have no effect.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "C");
    }
    void TearDown() override {
        // Each process leads a group of its own: its children go with it,
        // instead of living on to be found by the next run.
        for (QProcess* process : owner_.findChildren<QProcess*>()) {
            // A negative pid signals the whole process group, whose id equals the leader's pid
            // thanks to setpgid in startProcess. A process that has ended reports pid 0, and kill
            // with 0 would hit the test runner's own group, hence the check.
            if (process->processId() > 0) ::kill(-pid_t(process->processId()), SIGKILL);
            process->waitForFinished(3000);
        }
        // A null value means the variable was unset and an empty one means it was set to nothing;
        // the two are restored differently.
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // The body follows a header that already holds the group line and Type, so it starts at the
    // next key. Subfolders in the relative path are created and become part of the ID:
    // tools/sleeper.desktop is looked up as "tools-sleeper". Root "home" is the user's data
    // folder, "system" the shared one.
    QString writeEntry(const QString& relative, const QString& body,
                       const QString& root = "system") {
        const QString path = dir_.filePath(root + "/applications/" + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Desktop Entry]\nType=Application\n" + body).toUtf8());
        return path;
    }

    QProcess* startProcess(const QString& program, const QStringList& arguments) {
        auto* process = new QProcess(&owner_);
        // Runs in the child between fork and exec, so the group exists before the program can
        // start children of its own. They inherit it, which lets TearDown reach them all with one
        // signal.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(3000));
        return process;
    }

    // Removed with its contents when the fixture is destroyed, which comes after TearDown has
    // stopped the processes using it.
    QTemporaryDir dir_;
    QObject owner_; // the processes a test starts, killed with it
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// An Exec value is decoded twice: first the escapes common to all string values, then the quoting.
// In the $HOME case the file holds two backslashes; the first pass leaves \$, the second a plain
// $. Likewise four backslashes end up as one, and \s becomes a space early enough to separate
// words.
TEST(DesktopEntryExec, SplitsQuotingAndRemovesFieldCodes) {
    struct Case {
        const char* exec; // as written in the file
        // No value means the line can't be run: an unclosed quote, a lone or unknown % code, or an
        // empty command. A known code standing alone drops its whole word, while one inside a word
        // leaves the rest, as in "--file=".
        std::optional<QStringList> words;
    } cases[] = {
        {"foo %U", QStringList{"foo"}},
        {"\"/opt/My App/bin/app\" --new-window %u",
         QStringList{"/opt/My App/bin/app", "--new-window"}},
        {"app --file=%f --icon %i", QStringList{"app", "--file=", "--icon"}},
        {"app 100%%", QStringList{"app", "100%"}},
        {"sh -c \"echo \\\\$HOME; ls\"", QStringList{"sh", "-c", "echo $HOME; ls"}},
        {"app \"a\\\\\\\\b\"", QStringList{"app", "a\\b"}},
        {"app\\s--flag", QStringList{"app", "--flag"}},
        {"app $(touch x) `id`", QStringList{"app", "$(touch", "x)", "`id`"}},
        {"app \"unclosed", std::nullopt},
        {"app %", std::nullopt},
        {"app %z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto entry = DesktopEntry::parse(
            "x.desktop", QByteArray("[Desktop Entry]\nType=Application\nExec=") + c.exec);
        // A bad Exec line doesn't make parsing fail; the error shows up when command() is asked
        // for.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->command(), c.words) << c.exec;
    }
}

// Checks that quoteExecArgument is the inverse of command(). The last argument combines the
// characters that either decoding pass treats specially, and ends in %, which would be read as a
// broken field code if written as it is.
TEST(DesktopEntryExec, QuotedArgumentsReadBackUnchanged) {
    for (const QString& argument :
         {QString("/usr/bin/velmora"), QString("/home/a b/Velmora App/velmora"),
          QString("/tmp/$x \"quoted\" `c` back\\slash 50%")}) {
        auto entry =
            DesktopEntry::parse("x.desktop", ("[Desktop Entry]\nType=Application\nExec=" +
                                              DesktopEntry::quoteExecArgument(argument) + " --flag")
                                                 .toUtf8());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->command(), (QStringList{argument, "--flag"})) << argument.toStdString();
    }
}

TEST(DesktopEntryFile, OnlyApplicationEntriesAreRead) {
    EXPECT_FALSE(DesktopEntry::parse("x", "[Desktop Entry]\nType=Link\nURL=https://x\n"));
    EXPECT_FALSE(DesktopEntry::parse("x", "Type=Application\n"));
    EXPECT_FALSE(DesktopEntry::parse("x", "not an entry at all"));
    // Spaces around the equals sign are not part of the key or value, and a Name in a later group
    // must not replace the one in the main group.
    auto entry =
        DesktopEntry::parse("x", "# comment\n[Desktop Entry]\nName = Spaced\nType=Application\n"
                                 "[Desktop Action New]\nName=Other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "Spaced");
}

// The entry is parsed once and asked again after each change of LANG, so name() has to choose at
// call time. The encoding suffix is ignored, and a missing country falls back to the language:
// fr_FR gives Name[fr], sr_RS@latin gives Name[sr@latin], and de_DE gets the plain Name.
TEST_F(Desktop, NameFollowsTheUsersLanguage) {
    auto entry = DesktopEntry::parse(
        "x", "[Desktop Entry]\nType=Application\nName=Player\nName[fr]=Lecteur\n"
             "Name[fr_CA]=Lecteur QC\nName[sr@latin]=Plejer\n");
    ASSERT_TRUE(entry);
    struct Case {
        const char* lang;
        const char* name;
    } cases[] = {{"C", "Player"},
                 {"fr_FR.UTF-8", "Lecteur"},
                 {"fr_CA.UTF-8", "Lecteur QC"},
                 {"sr_RS@latin", "Plejer"},
                 {"de_DE.UTF-8", "Player"}};
    for (const Case& c : cases) {
        qputenv("LANG", c.lang);
        EXPECT_EQ(entry->name(), c.name) << c.lang;
    }
}

// When a process started, in clock ticks since boot (the 22nd field of its stat).
long long startTick(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = file.readAll();
    // The program name stands in parentheses and may itself contain spaces or brackets, so
    // counting starts after the last one. The first word there is field 3, which puts field 22 at
    // index 19.
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
}

// Uses the boot clock and the kernel's tick length so that the result can be compared directly
// with startTick.
long long bootTicks() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const long long hz = ::sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps the fraction of a second. At 100 ticks per second, 5.25 s
    // gives 500 + 25 = 525.
    return now.tv_sec * hz + now.tv_nsec * hz / 1000000000;
}

// Covers the three policies: a normal entry is regular, one with NoDisplay is accessory, and a
// program with no entry is prohibited and goes by its process name.
TEST_F(Desktop, RunningProcessesAreNamedByTheEntryThatStartsThem) {
    const QString sleeper =
        writeEntry("tools/sleeper.desktop", "Name=Sleeper\nIcon=sleeper-icon\nExec=sleep 60\n");
    writeEntry("hidden.desktop", "Name=Hidden Cat\nNoDisplay=true\nExec=cat\n");
    LinuxWorkspace workspace;

    QProcess* older = startProcess("sleep", {"60"});
    // Processes are ordered by their start tick: the next one starts a tick later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bootTicks() > startTick(older->processId()); }, 20000));
    QProcess* newer = startProcess("sleep", {"61"});
    auto app = workspace.runningApplication(std::int32_t(older->processId()));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "tools-sleeper");
    EXPECT_EQ(app->localizedName, "Sleeper");
    EXPECT_EQ(app->icon, "sleeper-icon");
    EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);

    QProcess* cat = startProcess("cat", {});
    app = workspace.runningApplication(std::int32_t(cat->processId()));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->activationPolicy, ActivationPolicy::accessory);

    QProcess* tail = startProcess("tail", {"-f", "/dev/null"});
    app = workspace.runningApplication(std::int32_t(tail->processId()));
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->bundleIdentifier);
    EXPECT_EQ(app->localizedName, "tail");
    EXPECT_EQ(app->activationPolicy, ActivationPolicy::prohibited);

    const auto sleepers = workspace.runningApplications("tools-sleeper");
    std::vector<std::int32_t> pids;
    // Other sleep processes of the same user may be running on the machine. Keeping just the two
    // started here, in the order returned, still checks that the older comes first.
    for (const auto& a : sleepers) {
        if (a.pid == older->processId() || a.pid == newer->processId()) pids.push_back(a.pid);
    }
    EXPECT_EQ(pids, (std::vector<std::int32_t>{std::int32_t(older->processId()),
                                               std::int32_t(newer->processId())}));
    EXPECT_EQ(workspace.applicationLocation("tools-sleeper"), sleeper);
    EXPECT_FALSE(workspace.applicationLocation("no-such-app"));

    // The same program run by another user is none of this user's applications.
    if (::getuid() == 0) {
        QProcess* stranger = startProcess(
            "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "62"});
        const QString comm = QStringLiteral("/proc/%1/comm").arg(stranger->processId());
        auto program = [&] {
            QFile f(comm);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        // setpriv replaces itself with sleep under the same pid after switching user. Waiting for
        // the name to change makes sure that the new user is in force before the workspace is
        // asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return program() == "sleep"; }, 20000))
            << "setpriv did not run";
        EXPECT_FALSE(workspace.runningApplication(std::int32_t(stranger->processId())));
        for (const auto& a : workspace.runningApplications("tools-sleeper"))
            EXPECT_NE(a.pid, stranger->processId());
    }
    // Far above the highest pid Linux hands out, so no such process can exist.
    EXPECT_FALSE(workspace.runningApplication(999999999));
}

TEST_F(Desktop, ChildProcessesArePartOfTheApplicationThatStartedThem) {
    writeEntry("family.desktop", "Name=Family\nExec=family-app\n");
    writeEntry("own.desktop", "Name=Own\nExec=own-app\n");
    const QString family = dir_.filePath("family-app"), own = dir_.filePath("own-app");
    // Links give ordinary programs new names: a shell started through family-app matches the
    // Family entry, and sleep started through own-app matches Own.
    ASSERT_TRUE(QFile::link("/bin/sh", family));
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("sleep"), own));
    // The tree under the head is sleep 61, own-app 62, a plain shell running sleep 63, and a
    // second family-app running sleep 64. The trailing ":" stops the inner shells from replacing
    // themselves with their last command, and "wait" keeps the head alive as the parent.
    QProcess* parent =
        startProcess(family, {"-c", QStringLiteral("sleep 61 & %1 62 & /bin/sh -c 'sleep 63; :' & "
                                                   "%2 -c 'sleep 64; :' & wait")
                                        .arg(own, family)});
    const std::int32_t head = std::int32_t(parent->processId());

    // A descendant by its program name and last argument.
    auto descends = [&](std::int32_t pid) {
        // Climbs from parent to parent until it meets the head, reaches pid 1 or can't read a
        // process. The head does not count as its own descendant.
        for (auto info = ProcessInfo::read(pid); info && info->parent > 1;
             info = ProcessInfo::read(info->parent))
            if (info->parent == head) return true;
        return false;
    };
    auto find = [&](const QString& name, const QString& last) {
        for (std::int32_t pid : ProcessInfo::all()) {
            if (!descends(pid)) continue;
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> args = file.readAll().split('\0');
            const auto info = ProcessInfo::read(pid);
            // The command line ends with a zero byte, so splitting leaves an empty last item and
            // the final argument is the one before it: "sleep", "61", "". Checking the name as
            // well skips a freshly forked child that still shows its parent's command line.
            if (info && info->name == name && args.size() > 1 && args[args.size() - 2] == last)
                return pid;
        }
        return 0;
    };
    struct Case {
        const char* what;
        QString name, last;
        std::optional<QString> bundle;
        // True when the process is reported as part of the head, so the application's pid is the
        // head's and not its own.
        bool underParent;
    };
    const std::vector<Case> cases = {
        {"a child without an entry", "sleep", "61", "family", true},
        {"a child with an entry of its own", "own-app", "62", "own", false},
        {"a shell it started", "sh", "sleep 63; :", "family", true},
        {"a program run from that shell", "sleep", "63", std::nullopt, false},
        {"a child with the parent's entry", "family-app", "sleep 64; :", "family", true},
    };
    LinuxWorkspace workspace;
    // What the audio system is told, from a thread of its own as there.
    const auto isApplication = workspace.applicationProcesses();
    // Joining before the return makes it safe to share the local answer by reference with the
    // thread.
    auto askedElsewhere = [&](std::int32_t pid) {
        bool answer = false;
        std::thread([&] { answer = isApplication(pid); }).join();
        return answer;
    };
    EXPECT_TRUE(askedElsewhere(head));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t pid = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = find(c.name, c.last)) != 0; }, 20000))
            << "not started";
        const auto app = workspace.runningApplication(pid);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundleIdentifier, c.bundle);
        EXPECT_EQ(app->pid, c.underParent ? head : pid);
        // Both views have to agree: a process counts as an application for the audio system
        // exactly when the workspace reports it under its own pid.
        EXPECT_EQ(askedElsewhere(pid), !c.underParent) << "the audio system's families differ";
    }
    std::vector<std::int32_t> pids;
    // The second family-app matches the entry too, and would appear here as a duplicate if it were
    // not folded into the head. The filter leaves out processes from outside this tree.
    for (const auto& app : workspace.runningApplications("family"))
        if (app.pid == head || descends(app.pid)) pids.push_back(app.pid);
    EXPECT_EQ(pids, std::vector<std::int32_t>{head}) << "one application, under its parent";
}

// Both files yield the ID "player"; the one under XDG_DATA_HOME wins over the one under
// XDG_DATA_DIRS.
TEST_F(Desktop, UserEntriesOverrideSystemOnesOfTheSameID) {
    writeEntry("player.desktop", "Name=System Player\nExec=sleep 60\n");
    const QString mine = writeEntry("player.desktop", "Name=My Player\nExec=sleep 60\n", "home");
    LinuxWorkspace workspace;
    EXPECT_EQ(workspace.applicationLocation("player"), mine);
    auto bundle = workspace.readApplication(mine);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier, "player");
    EXPECT_EQ(bundle->displayName, "My Player");
}

// The entry lies outside the XDG application folders, so its ID comes from the file name alone,
// and an absolute Icon path is returned unchanged.
TEST_F(Desktop, ChosenFilesAreReadAndIconsFound) {
    const QString elsewhere = dir_.filePath("Downloads/tool.desktop");
    QDir().mkpath(QFileInfo(elsewhere).path());
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[Desktop Entry]\nType=Application\nName=Tool\nIcon=/opt/tool/tool.png\nExec=tool\n");
    // The file object lives until the end of the test, so it is closed here to get the text onto
    // the disk before the workspace reads it.
    file.close();
    LinuxWorkspace workspace;
    auto bundle = workspace.readApplication(elsewhere);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier, "tool");
    EXPECT_EQ(bundle->displayName, "Tool");
    EXPECT_EQ(workspace.iconForFile(elsewhere), "/opt/tool/tool.png");
    EXPECT_FALSE(workspace.readApplication(dir_.filePath("missing.desktop")));
}

TEST_F(Desktop, LaunchingRunsExecWithoutAShell) {
    const QString work = dir_.filePath("work");
    QDir().mkpath(work);
    const QString sleeper = writeEntry("sleeper.desktop", "Name=Sleeper\nExec=sleep 60 %U\n");
    // Split without a shell, this gives touch five file names: "a b", "$(touch", "pwned)",
    // ";touch" and "also". A shell would run the substitution and create "pwned" instead. Path
    // makes the work folder the place where they appear.
    const QString tricky =
        writeEntry("tricky.desktop", "Name=Tricky\nPath=" + work +
                                         "\nExec=touch \"a b\" $(touch pwned) ;touch also\n");
    const QString missing =
        writeEntry("missing.desktop", "Name=Missing\nExec=no-such-program-velmora --x\n");
    LinuxWorkspace workspace;

    struct Outcome {
        int calls = 0;
        std::optional<std::int32_t> pid;
        std::optional<QString> error;
    };
    auto launch = [&](const QString& location) {
        // Shared with the callback, so a call that arrives after the deadline still writes to live
        // memory.
        auto outcome = std::make_shared<Outcome>();
        workspace.openApplication(
            location, [outcome](std::optional<std::int32_t> pid, std::optional<QString> error) {
                ++outcome->calls;
                outcome->pid = pid;
                outcome->error = error;
            });
        QDeadlineTimer deadline(20000);
        // Keeps the event loop turning, since the result may be delivered through it. If nothing
        // arrives in 20 seconds, calls stays 0 and the checks that follow fail.
        while (outcome->calls == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return outcome;
    };

    // The launched program does not belong to owner_, so TearDown can't reach it; the test kills
    // it by pid once its arguments are checked.
    auto started = launch(sleeper);
    EXPECT_EQ(started->calls, 1);
    ASSERT_TRUE(started->pid) << started->error.value_or("").toStdString();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(*started->pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    EXPECT_TRUE(argv.value(0).endsWith("/sleep"));
    EXPECT_EQ(argv.mid(1), (QList<QByteArray>{"60", ""})) << "the field code is gone";
    ::kill(*started->pid, SIGKILL);

    auto literal = launch(tricky);
    ASSERT_TRUE(literal->pid);
    QDeadlineTimer deadline(20000);
    // touch works through its arguments in order, so once "also" exists the four earlier files
    // must be there too.
    while (!QFile::exists(work + "/also") && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(work + "/a b"));
    EXPECT_TRUE(QFile::exists(work + "/$(touch"));
    EXPECT_TRUE(QFile::exists(work + "/pwned)"));
    EXPECT_TRUE(QFile::exists(work + "/;touch"));
    EXPECT_FALSE(QFile::exists(work + "/pwned"));

    auto failed = launch(missing);
    EXPECT_EQ(failed->calls, 1);
    EXPECT_FALSE(failed->pid);
    ASSERT_TRUE(failed->error);
    EXPECT_TRUE(failed->error->contains("no-such-program-velmora"));
    EXPECT_TRUE(launch(dir_.filePath("nothing.desktop"))->error);
}

TEST_F(Desktop, LoginItemIsAnAutostartEntryRunningThisProgram) {
    const QString program = dir_.filePath("My Apps/velmora");
    QDir().mkpath(QFileInfo(program).path());
    // A real executable in a folder with a space in its name: status() depends on the program
    // existing, and the entry has to quote its path.
    ASSERT_TRUE(QFile::copy("/bin/true", program));
    XdgLoginItem item("app.velmora.Velmora", program);
    EXPECT_EQ(item.entryPath(), dir_.filePath("config/autostart/app.velmora.Velmora.desktop"));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // A false result means no error was returned, here and for unregisterItem.
    EXPECT_FALSE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    auto entry = DesktopEntry::read(item.entryPath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->command(), QStringList{program});

    // Switched off by the desktop's own settings.
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    // Registering again must get rid of the Hidden line, otherwise the item would stay switched
    // off.
    EXPECT_FALSE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    // The entry is still in place but its program is gone, which is reported apart from not being
    // registered. Removing the entry must work in that state as well.
    QFile::remove(program);
    EXPECT_EQ(item.status(), LoginItem::Status::notFound);

    EXPECT_FALSE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(item.unregisterItem()) << "unregistering twice is no failure";
}

} // namespace
} // namespace velmora
