// The preparation phase of the real program (answering_launcher: the launcher with its boxes
// answered by the test), run in folders that accept or refuse new files. Root ignores
// permissions, so when the tests run as root the program and the reg tool run as "nobody".

#include "platform/linux/unique_fd.h"
#include "platform/resources.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qv::test::TlsTestServer;

// Registers the server environment during static initialisation, before main runs the tests.
// GoogleTest takes ownership of it, and the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kRunner = QStringLiteral(QV_BIN_DIR "/answering_launcher");
const QString kReg = QStringLiteral(QV_BIN_DIR "/reg");
// A recognisable value that goes into the launcher's environment. The restart test then searches
// the elevation helper's arguments and environment for it.
const QString kAccessKey = QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b");
const QString kLayersKey = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers");
const QString kQuestionEn =
    QStringLiteral("Launcher folder is not writable. Do you want to restart with admin rights?");
const QString kQuestionCn = QStringLiteral("文件夹不可写。您是否要以管理员权限重新启动？");

// Read, write and execute for everyone (0777). The rights for others matter when the tests run as
// root, because the launcher then runs as a different user.
constexpr QFile::Permissions kOpen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
// The same without the three write bits (0555): the folder can be entered and its programs run,
// but no new file can be created in it.
constexpr QFile::Permissions kRefusing = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Runs "$@", then waits (for at most 10 s) until it is the only process left in its table.
const QString kWaitForAll = QStringLiteral(
    "\"$@\"; code=$?\n"
    "for i in $(seq 200); do\n"
    "  others=0; for p in /proc/[0-9]*; do [ \"${p#/proc/}\" = $$ ] || others=1; done\n"
    "  [ $others = 0 ] && break; sleep 0.05\n"
    "done\n"
    "exit $code\n");

const TlsTestServer& server() {
    return TlsTestServer::Instance();
}

// The runner's standard output after RunLauncher has parsed it. The raw text is kept for failure
// messages.
struct Output {
    QStringList boxes;  // "Kind text"
    QMap<QString, QString> afterPrepare;
    // True only for the line "end 0". A loop ended by the runner's own time limit reports "end 3"
    // and leaves this false.
    bool ended = false;
    QString raw;
};

// A folder tree that the unprivileged user can enter, and the files every run shares.
class Preparation : public testing::Test {
  protected:
    void SetUp() override {
        // QTemporaryDir makes its folder for the owner alone, so without this the unprivileged
        // user could not reach anything below it.
        ASSERT_TRUE(QFile::setPermissions(root.path(), kOpen));
        for (const char* name : {"config", "record", "tools", "work"}) {
            ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(name)));
            // Set explicitly because mkdir applies the process's umask, which usually takes away
            // write access for others.
            ASSERT_TRUE(QFile::setPermissions(root.file(QString::fromLatin1(name)), kOpen));
        }
        // A recording stand-in for the elevation helper.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "record='%1'\n"
                                   "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                                   "echo --; env; } > \"$record.tmp\"\n"
                                   "mv \"$record.tmp\" \"$record\"\n")
                                   .arg(HelperRecord());
        // The script writes its arguments one per line, then "--", then its environment. Renaming
        // the finished file into place keeps a test that waits for the record from reading half of
        // it.
        root.write(QStringLiteral("tools/elevate"), script.toUtf8(), true);
        // The server's own temporary folder is closed to other users, so the launcher gets a
        // readable copy of the CA file.
        QFile::copy(server().CaFile(), root.file(QStringLiteral("tools/ca.pem")));
        QFile::setPermissions(root.file(QStringLiteral("tools/ca.pem")),
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // One server serves every test in this program, so rules and requests left by an earlier
        // test are cleared here.
        server().ClearRules();
        server().ClearRequests();
        server().PutFile(QStringLiteral("internet_test.txt"), "reachable\n");
    }

    // Runs while root still exists. Its destructor removes the tree afterwards and needs write
    // access to the folders to do so.
    void TearDown() override {
        // Refusing folders are opened again so that the whole tree can be removed.
        QDirIterator it(root.file(QStringLiteral("work")), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) QFile::setPermissions(it.next(), kOpen);
    }

    QString ConfigHome() const { return root.file(QStringLiteral("config")); }
    QString HelperRecord() const { return root.file(QStringLiteral("record/helper.txt")); }
    QString GameRecord() const { return root.file(QStringLiteral("record/game.txt")); }

    // A stand-in main launcher that records its start and its arguments. It lifts a file size
    // limit the test put on the launcher, which it inherits.
    QByteArray GameScript() const {
        // The one argument fills all three places of %1. The record is written under a temporary
        // name and then renamed, so GameStart finds either no file or a complete one.
        return QStringLiteral(
                   "#!/bin/sh\nulimit -S -f unlimited 2>/dev/null\n"
                   "echo \"game $*\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
            .arg(GameRecord())
            .toUtf8();
    }

    // What the stand-in main launcher recorded ("game ARGUMENTS"); nullopt when it did not
    // start. It is detached from the launcher, so its record may land a moment later.
    std::optional<QByteArray> GameStart(bool expected) const {
        // An expected start ends the wait as soon as the record appears, within 5 s. An unexpected
        // one is given a full second to show itself, so each check for absence costs that second.
        QDeadlineTimer deadline(expected ? 5000 : 1000);
        while (!QFile::exists(GameRecord()) && !deadline.hasExpired()) QThread::msleep(20);
        if (!QFile::exists(GameRecord())) return std::nullopt;
        // Trimming removes the newline, and also the space that "game $*" leaves when there are no
        // arguments, so a plain start reads "game".
        return qv::test::ReadFile(GameRecord()).trimmed();
    }

    // A working folder; refusing ones get their files first and are then closed.
    QString MakeFolder(const QString& name, bool refusing, bool withLauncher = true,
                       bool withGame = false) const {
        // The name may contain slashes, as in "3/plain", because mkpath creates the folders in
        // between.
        const QString path = root.file(QStringLiteral("work/") + name);
        EXPECT_TRUE(QDir().mkpath(path));
        if (withLauncher) {
            // Started only if a relaunch went without the helper; it records that.
            QFile launcher(path + QStringLiteral("/QVLauncher.exe"));
            EXPECT_TRUE(launcher.open(QIODevice::WriteOnly));
            launcher.write(QStringLiteral("#!/bin/sh\necho plain > '%1'\n")
                               .arg(root.file(QStringLiteral("record/plain.txt")))
                               .toUtf8());
            launcher.close();
            // A file made by QFile has no execute bit, and the launcher's user needs one to start
            // it.
            QFile::setPermissions(launcher.fileName(), kOpen);
        }
        if (withGame) {
            QFile game(path + QStringLiteral("/qv.exe"));
            EXPECT_TRUE(game.open(QIODevice::WriteOnly));
            game.write(GameScript());
            game.close();
            QFile::setPermissions(game.fileName(), kOpen);
        }
        // Closing the folder has to be the last step, since the files above could not be created
        // in a refusing folder by an ordinary user.
        EXPECT_TRUE(QFile::setPermissions(path, refusing ? kRefusing : kOpen));
        return path;
    }

    // Starts from the caller's environment and replaces what decides where the launcher keeps
    // settings, whom it trusts and which service it asks.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited proxy setting could send requests for the local test server somewhere else.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The launcher and the reg tool both get this environment, so a value written by one is
        // found by the other and the user's real settings stay untouched.
        env.insert(QStringLiteral("HOME"), ConfigHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        // Names the readable copy made in SetUp, not the original in the server's closed folder.
        env.insert(QStringLiteral("SSL_CERT_FILE"), root.file(QStringLiteral("tools/ca.pem")));
        env.insert(QStringLiteral("QV_ACCESS_KEY"), kAccessKey);
        env.insert(QStringLiteral("QV_PRIMARY_LISTING_URL"),
                   server().BaseUrl() + QStringLiteral("quorvane/"));
        env.insert(QStringLiteral("QV_FALLBACK_LISTING_URL"),
                   server().BaseUrl() + QStringLiteral("download/?file="));
        env.insert(QStringLiteral("QV_DOWNLOAD_URL"), server().BaseUrl());
        env.insert(QStringLiteral("QV_ELEVATION_HELPER"),
                   root.file(QStringLiteral("tools/elevate")));
        // What the elevated instance must be handed to reach this session.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":42"));
        // The spaces in this value show whether the launcher hands it on as one argument or lets
        // it be split.
        env.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/tmp/xauthority of the test"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-42"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/42"));
        return env;
    }

    // Runs `program` in `folder`, as "nobody" when the tests run as root.
    QByteArray Run(const QString& program, const QStringList& arguments, const QString& folder,
                   const QProcessEnvironment& env, int* exitCode = nullptr) const {
        QProcess process;
        // An empty folder: the one the test itself is in, for paths no QString can name.
        if (!folder.isEmpty()) process.setWorkingDirectory(folder);
        process.setProcessEnvironment(env);
        // Standard error stays out of the returned text, so Qt warnings cannot mix with the lines
        // that RunLauncher parses.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Making the process namespace needs root's rights, so unshare comes first and setpriv
        // drops to user and group 65534 just before the program starts. Clearing the groups
        // removes the rights root's supplementary groups would still give.
        if (geteuid() == 0) {
            // In a process table of its own, so that a qv.exe another test runs cannot count as
            // running here. The table's first process waits for every other one, the detached
            // programs the launcher starts among them, since its end would end them all.
            process.start(
                QStringLiteral("unshare"),
                QStringList{QStringLiteral("--pid"), QStringLiteral("--fork"),
                            QStringLiteral("--mount-proc"), QStringLiteral("/bin/sh"),
                            QStringLiteral("-c"), kWaitForAll, QStringLiteral("sh"),
                            QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                            QStringLiteral("--"), program} +
                    arguments);
        } else {
            process.start(program, arguments);
        }
        // Leaves room for the shell wrapper, which may itself wait up to 10 s (200 rounds of 0.05
        // s) for detached programs after the launcher has ended.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            // Records a failure without leaving the function, so the caller still gets whatever
            // output there was.
            ADD_FAILURE() << program.toStdString() << " did not end";
        }
        // The wrapper ends with the saved code of the program it ran, so this is the program's own
        // exit code in both branches.
        if (exitCode) *exitCode = process.exitCode();
        return process.readAllStandardOutput();
    }

    // `shell`, when given, is a sh script that runs the launcher as "$@" (for a folder or limit
    // the test cannot set from here). Without `withHelper` no elevation helper is configured.
    Output RunLauncher(const QString& folder, const QString& answer, bool dev,
                       const QString& shell = {}, bool withHelper = true) const {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QV_TEST_ANSWER"), answer);
        // Environment() configures the helper by default, so a run without one has to take the
        // variable out again.
        if (!withHelper) env.remove(QStringLiteral("QV_ELEVATION_HELPER"));
        QStringList arguments = dev ? QStringList{QStringLiteral("-dev")} : QStringList{};
        QString program = kRunner;
        if (!shell.isEmpty()) {
            // After -c and the script, sh takes the next word as $0. The extra "sh" fills that
            // place, so that "$@" starts with the runner and goes on with its arguments.
            arguments =
                QStringList{QStringLiteral("-c"), shell, QStringLiteral("sh"), kRunner} + arguments;
            program = QStringLiteral("/bin/sh");
        }
        const QString text = QString::fromUtf8(Run(program, arguments, folder, env));
        Output output;
        output.raw = text;
        // Each report is one line with a fixed prefix. Lines with another prefix, such as
        // "config", are kept only in raw.
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("box "))) output.boxes << line.mid(4);
            if (line.startsWith(QStringLiteral("after-prepare "))) {
                // The prefix "after-prepare " is 14 characters long, so what remains is a pair
                // such as "update=armed".
                const QString pair = line.mid(14);
                // Splits at the first equals sign, so a value may contain further ones.
                const qsizetype at = pair.indexOf(u'=');
                output.afterPrepare.insert(pair.left(at), pair.mid(at + 1));
            }
            if (line == QStringLiteral("end 0")) output.ended = true;
        }
        return output;
    }

    void SetGameLang(const std::optional<QString>& lang) const {
        // No value is written for an absent language, which lets a test cover the launcher's
        // default.
        if (!lang) return;
        // The reg tool runs as the same user and with the same settings folder as the launcher, so
        // the launcher can read and later change what is stored here.
        Run(kReg,
            {QStringLiteral("add"), QStringLiteral("HKCU\\SOFTWARE\\QVRealm"), QStringLiteral("/v"),
             QStringLiteral("GameLang"), QStringLiteral("/d"), *lang, QStringLiteral("/f")},
            root.path(), Environment());
    }

    // The compatibility-flag entries as `reg query` lists them: name -> data.
    QMap<QString, QString> Markings() const {
        int code = -1;
        const QString text = QString::fromUtf8(
            Run(kReg, {QStringLiteral("query"), kLayersKey}, root.path(), Environment(), &code));
        QMap<QString, QString> markings;
        // Four spaces separate the columns. The line "    /a b\qv.exe    REG_SZ    ~ RUNASADMIN"
        // gives the name "/a b\qv.exe" and the data "~ RUNASADMIN". The multiline option makes ^
        // and $ match at every line.
        static const QRegularExpression line(QStringLiteral("^    (.*)    REG_SZ    (.*)$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            markings.insert(match.captured(1), match.captured(2));
        }
        return markings;
    }

    // What the elevation helper was given: its arguments, and its environment.
    std::optional<std::pair<QStringList, QStringList>> HelperCall(bool expected) const {
        // The helper is detached from the launcher, so its record may land a moment later.
        QDeadlineTimer deadline(expected ? 5000 : 1000);
        while (!QFile::exists(HelperRecord()) && !deadline.hasExpired()) QThread::msleep(20);
        if (!QFile::exists(HelperRecord())) return std::nullopt;
        const QStringList lines =
            QString::fromUtf8(qv::test::ReadFile(HelperRecord())).split(u'\n', Qt::SkipEmptyParts);
        // The helper script writes "--" between the two parts, so lines before it are arguments
        // and lines after it are environment entries.
        const qsizetype split = lines.indexOf(QStringLiteral("--"));
        return std::pair{lines.mid(0, split), lines.mid(split + 1)};
    }

    // A probe name is one capital letter, a dot and one capital letter, such as "Q.X". Hidden and
    // system entries are listed too, so a leftover cannot escape the search by its attributes.
    static QStringList ProbeFiles(const QString& folder) {
        static const QRegularExpression probe(QStringLiteral("^[A-Z]\\.[A-Z]$"));
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(probe);
    }

    // GoogleTest builds a new fixture object for each test, so every test has its own tree. Loops
    // inside one test share it and must clear their records themselves.
    qv::test::TempDir root;
};

// Runs each language code once in a refusing folder, for the question and the texts set in
// preparation, and once in a writable folder, for the text of the update check.
TEST_F(Preparation, TextsFollowTheLanguageCode) {
    struct Case {
        std::optional<QString> gameLang;
        QString question, status, statusDownloading, checking;
    };
    const QString en = QStringLiteral("Starting up..."), enDl = QStringLiteral("Downloading...");
    const QString cn = QStringLiteral("启动中..."), cnDl = QStringLiteral("下载...");
    const QString checkEn = QStringLiteral("Checking for updates...");
    const QString checkCn = QStringLiteral("检查更新中...");
    // The two kinds of text fall back differently. The question and the first status are Chinese
    // only for exactly "cn", while the checking text is English only for "en" or an absent value.
    // So "CN" and "de" get an English question but a Chinese checking text.
    const Case cases[] = {
        {std::nullopt, kQuestionEn, en, enDl, checkEn},
        {QStringLiteral("en"), kQuestionEn, en, enDl, checkEn},
        {QStringLiteral("cn"), kQuestionCn, cn, cnDl, checkCn},
        {QStringLiteral("CN"), kQuestionEn, en, enDl, checkCn},
        {QStringLiteral("de"), kQuestionEn, en, enDl, checkCn},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameLang.value_or(QStringLiteral("(absent)")).toStdString());
        SetGameLang(c.gameLang);
        // The row number gives each case folders of its own, so files from an earlier run cannot
        // affect the next.
        const QString name = QString::number(row++);

        const QString refusing = MakeFolder(name + QStringLiteral("-refusing"), true);
        const Output asked = RunLauncher(refusing, QStringLiteral("no"), false);
        EXPECT_EQ(asked.boxes, QStringList{QStringLiteral("Confirmation ") + c.question})
            << asked.raw.toStdString();
        EXPECT_EQ(asked.afterPrepare.value(QStringLiteral("status")), c.status);
        EXPECT_EQ(asked.afterPrepare.value(QStringLiteral("statusDownloading")),
                  c.statusDownloading);

        const QString writable = MakeFolder(name + QStringLiteral("-writable"), false);
        const Output checked = RunLauncher(writable, QStringLiteral("no"), false);
        EXPECT_EQ(checked.boxes, QStringList{}) << checked.raw.toStdString();
        // In a writable folder the launcher goes on to the update check, whose text has replaced
        // the first status by the time the runner reports.
        EXPECT_EQ(checked.afterPrepare.value(QStringLiteral("status")), c.checking);
        EXPECT_EQ(checked.afterPrepare.value(QStringLiteral("statusDownloading")),
                  c.statusDownloading);
        EXPECT_TRUE(checked.ended);
        // The launcher tests the folder by creating a file there, and that file must be gone
        // afterwards.
        EXPECT_EQ(ProbeFiles(writable), QStringList{});
    }
}

// Answers the admin-rights question in different ways in a refusing folder and checks the
// compatibility marks, the helper's command line and that nothing else was written, started or
// fetched.
TEST_F(Preparation, TheRestartRoadMarksBothFilesAndRestartsElevatedOnlyOnYes) {
    struct Case {
        const char* name;
        QString folderName;
        QString answer;
        bool dev;
        bool withLauncher;
        bool marks;
        // Without a value the helper must not be called. An empty list means it is called with no
        // argument after the program's name.
        std::optional<QStringList> relaunchArguments;
    };
    const Case cases[] = {
        {"no", QStringLiteral("plain"), QStringLiteral("no"), true, true, false, std::nullopt},
        {"closed", QStringLiteral("plain"), QStringLiteral("close"), false, true, false,
         std::nullopt},
        {"yes", QStringLiteral("plain"), QStringLiteral("yes"), false, true, true, QStringList{}},
        {"yes in developer mode", QStringLiteral("plain"), QStringLiteral("yes"), true, true, true,
         QStringList{QStringLiteral("-dev")}},
        {"yes without QVLauncher.exe", QStringLiteral("plain"), QStringLiteral("yes"), false, false,
         true, std::nullopt},
        {"yes in a folder with a space, a quote and a backslash", QStringLiteral("a b\"c\\d"),
         QStringLiteral("yes"), true, true, true, QStringList{QStringLiteral("-dev")}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once for the whole loop, so the previous case's helper record and
        // settings must go, or they would be taken for this case's result.
        QFile::remove(HelperRecord());
        QDir(ConfigHome()).removeRecursively();
        QDir().mkpath(ConfigHome());
        QFile::setPermissions(ConfigHome(), kOpen);
        server().ClearRequests();
        // Several cases use the folder name "plain", and the row number in front keeps them apart,
        // as in "0/plain" and "1/plain".
        const QString folder =
            MakeFolder(QString::number(row++) + u'/' + c.folderName, true, c.withLauncher);

        const Output output = RunLauncher(folder, c.answer, c.dev);

        EXPECT_EQ(output.boxes, QStringList{QStringLiteral("Confirmation ") + kQuestionEn})
            << output.raw.toStdString();
        EXPECT_TRUE(output.ended) << output.raw.toStdString();
        // The update timer must not be running, since the launcher is about to end or be replaced.
        EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("stopped"));
        // Both files are marked after yes, even in the case where QVLauncher.exe does not exist.
        // The name joins the folder and the file with a backslash although the folder is a Linux
        // path.
        const QMap<QString, QString> expectedMarks =
            c.marks ? QMap<QString, QString>{{folder + QStringLiteral("\\QVLauncher.exe"),
                                              QStringLiteral("~ RUNASADMIN")},
                                             {folder + QStringLiteral("\\qv.exe"),
                                              QStringLiteral("~ RUNASADMIN")}}
                    : QMap<QString, QString>{};
        EXPECT_EQ(Markings(), expectedMarks);
        const auto call = HelperCall(c.relaunchArguments.has_value());
        // An assertion, because the checks below read the call's contents.
        ASSERT_EQ(call.has_value(), c.relaunchArguments.has_value());
        if (call) {
            // The helper is asked to run env, which enters the folder, sets the session variables
            // and starts the launcher by a relative name. Each of these is a separate argument, so
            // spaces, quotes and backslashes in the folder name need no escaping.
            const QStringList expected =
                QStringList{QStringLiteral("/usr/bin/env"),
                            QStringLiteral("-C"),
                            folder,
                            QStringLiteral("DISPLAY=:42"),
                            QStringLiteral("XAUTHORITY=/tmp/xauthority of the test"),
                            QStringLiteral("WAYLAND_DISPLAY=wayland-42"),
                            QStringLiteral("XDG_RUNTIME_DIR=/run/user/42"),
                            QStringLiteral("XDG_CONFIG_HOME=") + ConfigHome(),
                            QStringLiteral("./QVLauncher.exe")} +
                *c.relaunchArguments;
            EXPECT_EQ(call->first, expected);
            // The launcher has the key in its own environment, so it has to be kept from the
            // helper both as an argument and as an inherited variable.
            EXPECT_FALSE(call->first.join(u'\n').contains(kAccessKey));
            EXPECT_FALSE(call->second.join(u'\n').contains(kAccessKey))
                << "the access key reached the elevation helper";
        }
        EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("record/plain.txt"))))
            << "a relaunch went without the helper";
        EXPECT_EQ(server().Requests().size(), 0);
        // The folder must hold just what MakeFolder put there, so no library file was extracted.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files),
                  c.withLauncher ? QStringList{QStringLiteral("QVLauncher.exe")} : QStringList{});
    }
}

// Puts different library files in a writable folder beforehand and checks that missing ones are
// extracted while existing ones keep their content.
TEST_F(Preparation, TheWritableRoadWritesOnlyMissingLibraryFiles) {
    const QByteArray ssl =
        QByteArray::fromStdString(*qv::resources::Find("RCDATA", "SSLEAY32_DLL"));
    const QByteArray crypto =
        QByteArray::fromStdString(*qv::resources::Find("RCDATA", "LIBEAY32_DLL"));
    // Shows that the resource has real content. ReadFile gives an empty array for a missing file,
    // so an empty resource would let the comparison below pass for nothing.
    ASSERT_TRUE(ssl.contains("system's OpenSSL"));
    struct Case {
        const char* name;
        // No value means the file is absent, while an empty array means it exists with no bytes.
        // An empty file counts as present and must stay empty.
        std::optional<QByteArray> sslBefore, cryptoBefore;
    };
    const Case cases[] = {
        {"both missing", std::nullopt, std::nullopt},
        {"ssleay32.dll present and empty", QByteArray(), std::nullopt},
        {"libeay32.dll present", std::nullopt, QByteArray("an older library")},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = MakeFolder(QString::number(row++), false, false);
        // An assertion inside this lambda leaves only the lambda, so the test itself goes on after
        // a failed one.
        const auto put = [&](const QString& name, const std::optional<QByteArray>& content) {
            if (!content) return;
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*content);
        };
        put(QStringLiteral("ssleay32.dll"), c.sslBefore);
        put(QStringLiteral("libeay32.dll"), c.cryptoBefore);

        const Output output = RunLauncher(folder, QStringLiteral("no"), false);

        EXPECT_EQ(output.boxes, QStringList{}) << output.raw.toStdString();
        EXPECT_TRUE(output.ended);
        // Expects the earlier content where there was some, and the embedded resource otherwise.
        EXPECT_EQ(qv::test::ReadFile(folder + QStringLiteral("/ssleay32.dll")),
                  c.sslBefore.value_or(ssl));
        EXPECT_EQ(qv::test::ReadFile(folder + QStringLiteral("/libeay32.dll")),
                  c.cryptoBefore.value_or(crypto));
        EXPECT_EQ(ProbeFiles(folder), QStringList{});
    }
}

TEST_F(Preparation, ALibraryFileThatCannotBeWrittenEndsTheProgramBeforeGoingOnline) {
    const QString folder = MakeFolder(QStringLiteral("blocked"), false, false);
    // A folder with the library's name makes creating the file fail whatever the user's rights
    // are, while the folder around it still passes the write test.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("ssleay32.dll")));
    QFile::setPermissions(folder + QStringLiteral("/ssleay32.dll"), kOpen);

    const Output output = RunLauncher(folder, QStringLiteral("yes"), false);

    ASSERT_EQ(output.boxes.size(), 1) << output.raw.toStdString();
    // The error's own text between the parentheses.
    EXPECT_EQ(output.boxes[0], QStringLiteral("Information Cant extract ssleay32.dll (Cannot "
                                              "create file \"%1/ssleay32.dll\". Is a directory)")
                                   .arg(folder));
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("stopped"));
    // The extraction starts with ssleay32.dll and stops at the first failure, so the second
    // library is not written.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/libeay32.dll")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/ssleay32.dll")).isDir());
    EXPECT_EQ(server().Requests().size(), 0);
    EXPECT_EQ(ProbeFiles(folder), QStringList{});
}

// Writes `content` to the file at `path`, a path of bytes relative to the working folder or
// absolute.
bool WriteRaw(const QByteArray& path, const QByteArray& content) {
    // The umask still limits the mode given here, so callers that need the file to be executable
    // for others call chmod afterwards.
    const qv::UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
    // A short write counts as a failure.
    return fd && ::write(fd.get(), content.constData(), size_t(content.size())) == content.size();
}

// Removes everything inside the folder `dirFd`, however deep, naming each entry relative to its
// folder.
void RemoveEntries(int dirFd) {
    // closedir also closes the descriptor it was opened from. The duplicate is given up for that,
    // and dirFd stays usable for the unlinkat calls below.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(dirFd)), &::closedir);
    if (!dir) return;
    std::vector<std::string> names;
    // The names are collected before anything is removed, because deleting entries during readdir
    // may change what it returns.
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) {
        // Without a flag, unlinkat removes files and links but refuses folders, so whatever is
        // left after this line is treated as a folder.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) continue;
        // Opened relative to its parent, so the depth of the tree does not matter. O_NOFOLLOW
        // keeps the removal from leaving the tree through a symbolic link.
        const qv::UniqueFd sub(
            ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub) continue;
        ::fchmod(sub.get(), 0777);
        // A folder has to be empty before AT_REMOVEDIR can remove it, so its contents go first.
        RemoveEntries(sub.get());
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the folder `path` with everything in it.
void RemoveTree(const QByteArray& path) {
    {
        const qv::UniqueFd dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A path that cannot be opened is passed over without an error.
        if (dir) RemoveEntries(dir.get());
    }
    ::rmdir(path.constData());
}

// The names of probe files in the working folder, read without naming it.
QStringList ProbeFilesHere() {
    static const QRegularExpression probe(QStringLiteral("^[A-Z]\\.[A-Z]$"));
    QStringList names;
    // The folder is opened as "." because its full path may be longer than a system call accepts.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), &::closedir);
    // When the folder could not be opened the loop ends at once and the list is empty.
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const QString name = QString::fromLocal8Bit(entry->d_name);
        if (probe.match(name).hasMatch()) names << name;
    }
    return names;
}

const QString kCannotElevateEn = QStringLiteral(
    "Launcher folder is not writable, and administrator rights cannot be requested here.");
const QString kCannotElevateCn = QStringLiteral("文件夹不可写，且此处无法请求管理员权限。");

// Covers the ways a refusing folder does not lead to a restart. In each of them the launcher still
// hands over to qv.exe, and it leaves no marks, calls no helper and sends no request.
TEST_F(Preparation, WithoutARestartTheMainLauncherThatIsThereStarts) {
    if (QFileInfo(QStringLiteral("/usr/bin/pkexec")).isExecutable()) {
        GTEST_SKIP() << "this machine has pkexec, so administrator rights can always be asked for";
    }
    struct Case {
        const char* name;
        std::optional<QString> gameLang;
        bool withHelper;
        QString answer;
        bool dev;
        // The whole expected box line, kind included: a question where a helper exists, and mere
        // information where there is none.
        QString box;
    };
    const Case cases[] = {
        {"no", std::nullopt, true, QStringLiteral("no"), true,
         QStringLiteral("Confirmation ") + kQuestionEn},
        {"closed", std::nullopt, true, QStringLiteral("close"), false,
         QStringLiteral("Confirmation ") + kQuestionEn},
        // Yes would restart with the same rights and ask again: it is never offered.
        {"no helper", std::nullopt, false, QStringLiteral("yes"), false,
         QStringLiteral("Information ") + kCannotElevateEn},
        {"no helper, in Chinese", QStringLiteral("cn"), false, QStringLiteral("yes"), true,
         QStringLiteral("Information ") + kCannotElevateCn},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(HelperRecord());
        // GameStart goes by the existence of this record, so one left by the previous case would
        // pass for a start in this one.
        QFile::remove(GameRecord());
        QFile::remove(root.file(QStringLiteral("record/plain.txt")));
        QDir(ConfigHome()).removeRecursively();
        QDir().mkpath(ConfigHome());
        QFile::setPermissions(ConfigHome(), kOpen);
        SetGameLang(c.gameLang);
        server().ClearRequests();
        // Both programs are present, so the test can tell a hand-over to the game from a new start
        // of the launcher.
        const QString folder = MakeFolder(QString::number(row++), true, true, true);

        const Output output = RunLauncher(folder, c.answer, c.dev, {}, c.withHelper);

        EXPECT_EQ(output.boxes, QStringList{c.box}) << output.raw.toStdString();
        EXPECT_TRUE(output.ended) << output.raw.toStdString();
        EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("stopped"));
        // The developer switch given to the launcher has to be passed on to the game.
        EXPECT_EQ(GameStart(true), QByteArray(c.dev ? "game -dev" : "game"));
        EXPECT_EQ(Markings(), (QMap<QString, QString>{}));
        // Passing false waits a full second, which gives a detached helper time to reveal itself.
        EXPECT_FALSE(HelperCall(false).has_value());
        EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("record/plain.txt"))))
            << "the launcher was started again";
        EXPECT_EQ(server().Requests().size(), 0);
    }
}

// With qv.exe present as well, yes must lead to the elevated restart alone. Starting the game here
// too would leave two instances once the elevated one starts its own.
TEST_F(Preparation, YesRestartsElevatedAndLeavesTheMainLauncherToTheNewInstance) {
    const QString folder = MakeFolder(QStringLiteral("yes"), true, true, true);

    const Output output = RunLauncher(folder, QStringLiteral("yes"), false);

    EXPECT_EQ(output.boxes, QStringList{QStringLiteral("Confirmation ") + kQuestionEn});
    EXPECT_TRUE(output.ended);
    ASSERT_TRUE(HelperCall(true).has_value());
    EXPECT_EQ(HelperCall(true)->first.last(), QStringLiteral("./QVLauncher.exe"));
    // Checked after the helper's record has arrived, and then for one more second, so a late start
    // of the game is still noticed.
    EXPECT_FALSE(GameStart(false).has_value()) << "the main launcher started beside the restart";
}

// A sh script that enters `name` (raw bytes, given as printf escapes) and runs "$@" there.
QString EnterAndRun(const char* printfName) {
    // printf turns octal escapes into bytes, so the script itself stays plain ASCII. exec replaces
    // the shell, and the launcher inherits the folder it entered.
    return QStringLiteral("cd \"$(printf '%1')\" && exec \"$@\"")
        .arg(QString::fromLatin1(printfName));
}

TEST_F(Preparation, AFolderWhosePathIsNoTextIsTestedAndNamedByItsBytes) {
    const QByteArray parent = QFile::encodeName(MakeFolder(QStringLiteral("bytes"), false, false));
    // The bytes FF and FE do not occur in valid UTF-8, so no QString can carry this name. That is
    // why the test uses byte paths and system calls from here on.
    const QByteArray folder = parent + "/\xff\xfe";
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    // mkdir is subject to the umask, and the launcher's user needs to write here.
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    const auto put = [&](const char* name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(folder + '/' + name, content));
        ASSERT_EQ(::chmod((folder + '/' + name).constData(), 0777), 0);
    };
    put("qv.exe", GameScript());
    // The doubled backslashes leave \377\376 in the script, which are the octal forms of FF and
    // FE.
    const QString enter = EnterAndRun("\\377\\376");

    // It accepts files: no question, the library files written there, the game handed over.
    Output output = RunLauncher(QFile::decodeName(parent), QStringLiteral("no"), false, enter);
    // Looks at questions alone, so a box of another kind does not fail this check.
    EXPECT_EQ(output.boxes.filter(QStringLiteral("Confirmation")), QStringList{})
        << output.raw.toStdString();
    EXPECT_TRUE(output.ended) << output.raw.toStdString();
    // An armed update timer shows that preparation finished and the launcher went on to its next
    // phase.
    EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("armed"));
    EXPECT_EQ(::access((folder + "/ssleay32.dll").constData(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/libeay32.dll").constData(), F_OK), 0);
    EXPECT_EQ(GameStart(true), QByteArray("game"));

    // It refuses files: the marks name it, and env enters it, by its own bytes.
    QFile::remove(GameRecord());
    put("QVLauncher.exe", "#!/bin/sh\nexit 0\n");
    // The first run left the library files here. They are removed so that the second run starts
    // without them.
    ASSERT_EQ(::unlink((folder + "/ssleay32.dll").constData()), 0);
    ASSERT_EQ(::unlink((folder + "/libeay32.dll").constData()), 0);
    // Closed only now, since the file added and the two removed above needed write access. It is
    // opened again right after the run so that RemoveTree can empty it.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    output = RunLauncher(QFile::decodeName(parent), QStringLiteral("yes"), true, enter);
    ::chmod(folder.constData(), 0777);
    EXPECT_EQ(output.boxes, QStringList{QStringLiteral("Confirmation ") + kQuestionEn})
        << output.raw.toStdString();
    // Decoding loses the two odd bytes, so the expected name goes through the same conversion to
    // compare equal.
    const QString entry = QString::fromLocal8Bit(folder);  // as the reg tool reads its arguments
    EXPECT_EQ(Markings(),
              (QMap<QString, QString>{
                  {entry + QStringLiteral("\\QVLauncher.exe"), QStringLiteral("~ RUNASADMIN")},
                  {entry + QStringLiteral("\\qv.exe"), QStringLiteral("~ RUNASADMIN")}}));
    ASSERT_TRUE(HelperCall(true).has_value());
    const QByteArray record = qv::test::ReadFile(HelperRecord());
    // Compares the record as raw bytes. HelperCall decodes it as UTF-8, which would replace the
    // very bytes under test.
    EXPECT_TRUE(record.startsWith("/usr/bin/env\n-C\n" + folder + "\n")) << record.toStdString();
    EXPECT_TRUE(record.contains("\n./QVLauncher.exe\n-dev\n--\n")) << record.toStdString();
    // Removed by its byte path, because a removal that works with QString names could not address
    // this folder.
    RemoveTree(folder);
}

// Builds a folder whose absolute path is too long for a system call and runs the launcher from
// inside it, so everything there has to work through relative names.
TEST_F(Preparation, AFolderDeeperThanAPathCanNameIsTestedWhereItIs) {
    // Built step by step with names relative to the last, as no single path reaches it.
    const QByteArray top = QFile::encodeName(MakeFolder(QStringLiteral("deep"), false, false));
    const QByteArray step(200, 'd');
    // Each step adds 200 bytes and a slash, so 25 steps make 5025 bytes, beyond Linux's path limit
    // of 4096. One name of 200 bytes still fits the usual limit of 255.
    constexpr int kSteps = 25;  // over 5000 bytes
    // Keeps a handle on the current folder, so the test can return to it later.
    const qv::UniqueFd start(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(start.get(), 0);
    ASSERT_EQ(::chdir(top.constData()), 0);
    bool built = true;
    // Failures are collected in a flag, because an assertion would leave the test with the process
    // still inside the deep folder, and later tests would run there.
    for (int i = 0; i < kSteps && built; ++i) {
        built = ::mkdir(step.constData(), 0777) == 0 && ::chmod(step.constData(), 0777) == 0 &&
                ::chdir(step.constData()) == 0;
    }
    built = built && WriteRaw("qv.exe", GameScript()) && ::chmod("qv.exe", 0777) == 0;
    Output output;
    // The empty folder argument makes the launcher inherit the test's own working folder, the one
    // place that cannot be given by path.
    if (built) output = RunLauncher(QString(), QStringLiteral("no"), false);
    // Read while the process is still in the folder, since the names are relative. The results are
    // judged further down, after the tree is gone.
    const bool written = ::access("ssleay32.dll", F_OK) == 0 && ::access("libeay32.dll", F_OK) == 0;
    const QStringList left = ProbeFilesHere();
    // The working folder must be left before the tree is removed, and restored for the tests that
    // follow.
    ASSERT_EQ(::fchdir(start.get()), 0);
    RemoveTree(top);
    ASSERT_TRUE(built) << "could not build the deep folder";

    EXPECT_EQ(output.boxes.filter(QStringLiteral("Confirmation")), QStringList{})
        << output.raw.toStdString();
    EXPECT_TRUE(output.ended) << output.raw.toStdString();
    EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("armed"));
    EXPECT_TRUE(written);
    EXPECT_EQ(left, QStringList{}) << "a probe file was left behind";
    // The record lies outside the removed tree, in the fixture's record folder, so it can still be
    // read here.
    EXPECT_EQ(GameStart(true), QByteArray("game"));
}

// Lets the folder pass the write test but fail at the first byte of a library file. The launcher
// has to report that, stay offline and still start the game.
TEST_F(Preparation, AFolderThatRefusesALibraryFileStillGetsTheGameWithoutGoingOnline) {
    const QString folder = MakeFolder(QStringLiteral("full"), false, false, true);
    // No byte may be written, as on a full disk; an empty probe file still fits.
    const QString limit = QStringLiteral("ulimit -S -f 0 && trap '' XFSZ && exec \"$@\"");
    // The settings key is there already: a new one could not be stored either, and that is
    // reported as a settings failure before the library files are reached.
    SetGameLang(QStringLiteral("en"));

    const Output output = RunLauncher(folder, QStringLiteral("yes"), true, limit);

    ASSERT_EQ(output.boxes.size(), 1) << output.raw.toStdString();
    // Only the start of the message is compared, which leaves the wording of the system's error
    // open.
    EXPECT_TRUE(
        output.boxes[0].startsWith(QStringLiteral("Information Cant extract ssleay32.dll (")))
        << output.boxes[0].toStdString();
    EXPECT_TRUE(output.ended) << output.raw.toStdString();
    EXPECT_EQ(output.afterPrepare.value(QStringLiteral("update")), QStringLiteral("stopped"));
    // The failed extraction must not keep the game from starting, and the developer switch still
    // goes along.
    EXPECT_EQ(GameStart(true), QByteArray("game -dev"));
    EXPECT_EQ(server().Requests().size(), 0);
    // The second library is not attempted after the first has failed.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/libeay32.dll")));
    EXPECT_EQ(ProbeFiles(folder), QStringList{});
}

}  // namespace
