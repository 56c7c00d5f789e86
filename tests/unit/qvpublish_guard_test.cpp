// qvpublish against an operator's mistakes, through the real program on real folders: it
// publishes into the served folder only what it lists, refuses the key in any form, archives,
// builds that cannot run, a lost serial and a publish that would break signed launchers, and
// writes nothing when it refuses. The old layout (the folder served as it lies) is held to the
// same refusals.

#include "platform/linux/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/qvpublish_runner.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using qv::test::QvPublish;
using qv::test::ReadFile;
using qv::test::ToolRun;

// Every file under `folder` with its content, by path relative to it.
QMap<QString, QByteArray> Tree(const QString& folder) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path),
                    QFileInfo(path).isDir() ? QByteArray("<folder>") : ReadFile(path));
    }
    return tree;
}

QByteArray Openssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// An operator's release folder, the folder the web server serves, and the signing key, in the
// new layout (--to) or the old one (the release folder is served as it lies).
struct Service {
    enum class Layout { Served, AsItLies };
    explicit Service(Layout layout_) : layout(layout_) {
        QDir(root.path()).mkpath(QStringLiteral("release/launcher"));
        QDir(root.path()).mkpath(QStringLiteral("www"));
        if (layout == Layout::AsItLies) source = root.file(QStringLiteral("www/launcher"));
        QDir(root.path()).mkpath(source);
        Put(QStringLiteral("qv.exe"), "MZ" + QByteArray(209998, 'q'));
        Put(QStringLiteral("sk4d.dll"), QByteArray(70000, 'x'));
        Put(QStringLiteral("internet_test.txt"), "reachable\n");
        EXPECT_EQ(QvPublish({QStringLiteral("keygen"), key}).exitCode, 0);
    }
    void Put(const QString& name, const QByteArray& content) const {
        QFile file(source + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    ToolRun Publish(QStringList extra = {}, bool sign = true) const {
        if (sign) extra << QStringLiteral("--sign") << key;
        if (layout == Layout::Served) extra << QStringLiteral("--to") << www;
        return QvPublish(extra << source);
    }
    QByteArray DerKey() const {
        return Openssl({QStringLiteral("pkey"), QStringLiteral("-in"), key,
                        QStringLiteral("-outform"), QStringLiteral("DER")});
    }
    Layout layout;
    qv::test::TempDir root;
    QString source = root.file(QStringLiteral("release/launcher"));
    QString www = root.file(QStringLiteral("www"));
    QString key = root.file(QStringLiteral("publisher.pem"));
    QString listing = www + QStringLiteral("/listing.json");
    QString signature = listing + QStringLiteral(".sig");
    QString Record() const { return source + QStringLiteral(".publish-record"); }
};

constexpr Service::Layout kLayouts[] = {Service::Layout::Served, Service::Layout::AsItLies};

const char* LayoutName(Service::Layout layout) {
    return layout == Service::Layout::Served ? "served folder" : "served as it lies";
}

QByteArray Gunzip(const QString& path) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    gzip.waitForFinished(30000);
    EXPECT_EQ(gzip.exitCode(), 0) << path.toStdString();
    return gzip.readAllStandardOutput();
}

QStringList NamesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(QvPublishServedFolder, HoldsExactlyTheListedFilesAfterEachPublish) {
    Service service(Service::Layout::Served);
    const auto check = [&](const QStringList& listed) {
        EXPECT_EQ(NamesIn(service.www),
                  (QStringList{QStringLiteral("launcher"), QStringLiteral("listing.json"),
                               QStringLiteral("listing.json.sig")}));
        // Beside each listed file its gzip copy, of the same time, and the patches' folder.
        QStringList sorted = listed;
        for (const QString& name : listed) sorted << name + QStringLiteral(".gz");
        sorted << QStringLiteral("patches");
        sorted.sort();
        EXPECT_EQ(NamesIn(service.www + QStringLiteral("/launcher")), sorted);
        for (const QString& name : listed) {
            const QString served = service.www + "/launcher/" + name;
            EXPECT_EQ(ReadFile(served), ReadFile(service.source + "/" + name))
                << name.toStdString();
            EXPECT_EQ(Gunzip(served + QStringLiteral(".gz")), ReadFile(served))
                << name.toStdString();
            EXPECT_EQ(QFileInfo(served + QStringLiteral(".gz")).lastModified(),
                      QFileInfo(served).lastModified())
                << name.toStdString();
            EXPECT_TRUE(ReadFile(service.listing).contains("\"" + name.toUtf8() + "\""));
        }
    };
    ToolRun run = service.Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("warning"))) << run.err.toStdString();
    const QStringList three = {QStringLiteral("internet_test.txt"), QStringLiteral("qv.exe"),
                               QStringLiteral("sk4d.dll")};
    check(three);
    // The record of the publish lies beside the release folder, not where it is served.
    EXPECT_TRUE(QFile::exists(service.Record()));

    service.Put(QStringLiteral("patch-1.bin"), "patch");
    ASSERT_EQ(service.Publish().exitCode, 0);
    check(QStringList(three) << QStringLiteral("patch-1.bin"));

    ASSERT_TRUE(QFile::remove(service.source + QStringLiteral("/patch-1.bin")));
    run = service.Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Removed patch-1.bin"))) << run.out.toStdString();
    check(three);
    // The release folder itself is only read.
    EXPECT_EQ(NamesIn(service.source), three);
    EXPECT_FALSE(NamesIn(service.www).contains(QStringLiteral("launcher.publish-record")));
}

// Each event in the served folder and its launcher/ folder while `action` runs: "+NAME" for a
// file renamed into place, "-NAME" for one removed.
QStringList ChangesDuring(const QString& www, const std::function<void()>& action) {
    const qv::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const int top = ::inotify_add_watch(watch.get(), QFile::encodeName(www).constData(),
                                        IN_MOVED_TO | IN_DELETE);
    const int launcher = ::inotify_add_watch(
        watch.get(), QFile::encodeName(www + QStringLiteral("/launcher")).constData(),
        IN_MOVED_TO | IN_DELETE);
    const int patches = ::inotify_add_watch(
        watch.get(), QFile::encodeName(www + QStringLiteral("/launcher/patches")).constData(),
        IN_MOVED_TO | IN_DELETE);
    EXPECT_GE(top, 0);
    EXPECT_GE(launcher, 0);
    EXPECT_GE(patches, 0);
    action();
    QStringList changes;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString name = QFile::decodeName(event->name);
            // Temporary files come and go in the served root, which the web server never serves.
            // Patches, named by two digests, show as "patch".
            if (event->len && !name.startsWith(QStringLiteral(".qvpublish-tmp-"))) {
                changes << ((event->mask & IN_DELETE) ? "-" : "+") +
                               (event->wd == patches ? QStringLiteral("patch") : name);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    return changes;
}

TEST(QvPublishServedFolder, FilesComeBeforeTheListingAndGoAfterIt) {
    Service service(Service::Layout::Served);
    service.Put(QStringLiteral("patch-1.bin"), "patch");
    // A build that compresses as programs do, and its next build, a few bytes apart.
    QByteArray build = "MZ";
    QRandomGenerator random(7);
    while (build.size() < 200000) build += QByteArray::number(random.bounded(1000000));
    service.Put(QStringLiteral("qv.exe"), build);
    ASSERT_EQ(service.Publish().exitCode, 0);
    ASSERT_TRUE(QFile::remove(service.source + QStringLiteral("/patch-1.bin")));
    build[100000] = 'x';
    service.Put(QStringLiteral("qv.exe"), build);
    const QStringList changes = ChangesDuring(service.www, [&] {
        const ToolRun run = service.Publish();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    });
    // The patch from the build served before to the new one comes with the files.
    EXPECT_EQ(changes,
              (QStringList{"+internet_test.txt", "+internet_test.txt.gz", "+qv.exe", "+qv.exe.gz",
                           "+sk4d.dll", "+sk4d.dll.gz", "+patch", "+listing.json.sig",
                           "+listing.json", "-patch-1.bin", "-patch-1.bin.gz"}));
}

TEST(QvPublishServedFolder, ARefusedPublishWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(Service&, QStringList&)> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"the key in DER form in the release",
         [](Service& s, QStringList&) { s.Put(QStringLiteral("data.bin"), s.DerKey()); },
         "data.bin: holds an Ed25519 private key in DER form"},
        {"an empty qv.exe", [](Service& s, QStringList&) { s.Put(QStringLiteral("qv.exe"), ""); },
         "qv.exe: is empty"},
        {"a note left in the served launcher folder",
         [](Service& s, QStringList&) {
             QFile file(s.www + QStringLiteral("/launcher/notes.txt"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("PRIVATE KEY");
         },
         "launcher/notes.txt: lies in the folder the web server serves, but qvpublish did not "
         "put it there"},
        {"a folder left in the served root",
         [](Service& s, QStringList&) { QDir(s.www).mkdir(QStringLiteral("old")); },
         "www/old: lies in the folder the web server serves"},
        {"the served folder inside the release",
         [](Service& s, QStringList& args) {
             args = {QStringLiteral("--to"), s.source, s.root.file(QStringLiteral("release"))};
         },
         "must lie apart"},
        {"the release inside the served folder",
         [](Service& s, QStringList& args) {
             QDir(s.www).mkdir(QStringLiteral("launcher"));
             args = {QStringLiteral("--to"), s.www, s.www + QStringLiteral("/launcher")};
         },
         "must lie apart"},
        {"a file in the place of launcher/",
         [](Service& s, QStringList&) {
             QDir(s.www + QStringLiteral("/launcher")).removeRecursively();
             QFile file(s.www + QStringLiteral("/launcher"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "www/launcher: lies in the folder the web server serves"},
        {"--serial without --sign",
         [](Service& s, QStringList& args) {
             args = {QStringLiteral("--serial"), QStringLiteral("9"), QStringLiteral("--to"), s.www,
                     s.source};
         },
         "--serial needs --sign"},
        {"a served folder that is not there",
         [](Service& s, QStringList& args) {
             args = {QStringLiteral("--to"), s.root.file(QStringLiteral("nowhere")), s.source};
         },
         "is not a folder"},
        {"--output with --to",
         [](Service& s, QStringList& args) {
             args = {QStringLiteral("--to"), s.www, QStringLiteral("--output"),
                     s.root.file(QStringLiteral("l.json")), s.source};
         },
         "--output goes with the old layout only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Service service(Service::Layout::Served);
        ASSERT_EQ(service.Publish().exitCode, 0);
        service.Put(QStringLiteral("sk4d.dll"), QByteArray(70000, 'y'));
        QStringList args;
        c.arrange(service, args);
        const QMap<QString, QByteArray> before = Tree(service.root.path());
        const ToolRun run = args.isEmpty() ? service.Publish() : QvPublish(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_EQ(Tree(service.root.path()), before);
    }
}

TEST(QvPublishKeys, RefusesTheSigningKeyInAnyFormAndArchivesNotNamed) {
    struct Case {
        const char* what;
        std::function<QByteArray(const Service&)> content;
        QStringList extra;
        bool sign;
        const char* problem;  // nullptr: published
    };
    const auto der = [](const Service& s) { return s.DerKey(); };
    const auto seed = [](const Service& s) { return s.DerKey().right(32); };
    const Case cases[] = {
        {"DER (PKCS#8)", der, {}, true, "holds an Ed25519 private key in DER form"},
        {"DER, publishing unsigned",
         der,
         {QStringLiteral("--unsigned")},
         false,
         "holds an Ed25519 private key in DER form"},
        {"the raw seed", seed, {}, true, "holds the signing key's private bytes"},
        {"base64 of the DER",
         [&](const Service& s) { return der(s).toBase64() + "\n"; },
         {},
         true,
         "holds the base64 of an Ed25519 private key in DER form"},
        {"base64 of the seed",
         [&](const Service& s) { return seed(s).toBase64(); },
         {},
         true,
         "holds the signing key's private bytes in base64"},
        {"PEM inside a build",
         [](const Service& s) { return "MZ" + ReadFile(s.key) + QByteArray(100, '\0'); },
         {},
         true,
         "holds a PEM private key"},
        {"a gzip archive",
         [](const Service&) { return QByteArray("\x1f\x8b\x08\x00 compressed", 15); },
         {},
         true,
         "is a gzip archive"},
        {"a zip archive",
         [](const Service&) { return QByteArray("PK\x03\x04 zipped"); },
         {},
         true,
         "is a zip archive"},
        {"a 7z archive",
         [](const Service&) { return QByteArray("7z\xbc\xaf\x27\x1c rest"); },
         {},
         true,
         "is a 7z archive"},
        {"a tar archive",
         [](const Service&) {
             QByteArray tar(1024, '\0');
             tar.replace(257, 6, QByteArray("ustar\0", 6));
             return tar;
         },
         {},
         true,
         "is a tar archive"},
        {"a zip archive another name allows",
         [](const Service&) { return QByteArray("PK\x03\x04 zipped"); },
         {QStringLiteral("--allow-archives"), QStringLiteral("other.zip")},
         true,
         "is a zip archive"},
        {"a zip archive --allow-archives names",
         [](const Service&) { return QByteArray("PK\x03\x04 zipped"); },
         {QStringLiteral("--allow-archives"), QStringLiteral("other.zip,payload")},
         true,
         nullptr},
    };
    for (const Service::Layout layout : kLayouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + LayoutName(layout));
            Service service(layout);
            if (!c.sign) {
                QStringList none;
                ASSERT_EQ(service.Publish(none, false).exitCode, 0);
            }
            service.Put(QStringLiteral("payload"), c.content(service));
            const QMap<QString, QByteArray> before = Tree(service.www);
            const ToolRun run = service.Publish(c.extra, c.sign);
            if (!c.problem) {
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(
                run.err.contains(QStringLiteral("\n  payload: ") + QString::fromUtf8(c.problem)))
                << run.err.toStdString();
            // The key's bytes never appear in what is said.
            EXPECT_FALSE(run.err.toUtf8().contains(seed(service).toBase64()));
            if (layout == Service::Layout::Served) {
                EXPECT_EQ(Tree(service.www), before);
            }
            EXPECT_FALSE(QFile::exists(service.signature));
        }
    }
}

TEST(QvPublishProgram, RefusesBuildsThatCannotBeRight) {
    struct Case {
        const char* what;
        QString name;
        QByteArray content;
        QStringList extra;
        const char* problem;  // nullptr: published
    };
    const Case cases[] = {
        {"an empty qv.exe", QStringLiteral("qv.exe"), "", {}, "qv.exe: is empty (0 bytes)"},
        {"an empty sk4d.dll", QStringLiteral("sk4d.dll"), "", {}, "sk4d.dll: is empty (0 bytes)"},
        {"an empty qv.exe, shrinking allowed",
         QStringLiteral("qv.exe"),
         "",
         {QStringLiteral("--allow-shrink")},
         "qv.exe: is empty (0 bytes)"},
        {"a qv.exe that is text",
         QStringLiteral("qv.exe"),
         QByteArray(150000, 't'),
         {},
         "qv.exe: is no program"},
        {"a qv.exe cut short",
         QStringLiteral("qv.exe"),
         "MZ" + QByteArray(49998, 'q'),
         {},
         "qv.exe: is 50000 bytes, less than half the 210000 bytes of the build it replaces"},
        {"a qv.exe cut short, shrinking allowed",
         QStringLiteral("qv.exe"),
         "MZ" + QByteArray(49998, 'q'),
         {QStringLiteral("--allow-shrink")},
         nullptr},
        {"an ELF qv.exe",
         QStringLiteral("qv.exe"),
         "\x7f"
         "ELF" +
             QByteArray(200000, '\0'),
         {},
         nullptr},
        {"a smaller build, half the size",
         QStringLiteral("sk4d.dll"),
         QByteArray(35000, 'z'),
         {},
         nullptr},
    };
    for (const Service::Layout layout : kLayouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + LayoutName(layout));
            Service service(layout);
            ASSERT_EQ(service.Publish().exitCode, 0);
            const QByteArray listing = ReadFile(service.listing);
            service.Put(c.name, c.content);
            const ToolRun run = service.Publish(c.extra);
            if (!c.problem) {
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.problem))) << run.err.toStdString();
            EXPECT_EQ(ReadFile(service.listing), listing);
        }
    }
}

QByteArray FirstRecordSerial(const QByteArray& signatureFile) {
    const QByteArrayList lines = signatureFile.split('\n');
    return lines.size() > 1 ? lines[1].split(' ').value(0) : QByteArray();
}

TEST(QvPublishKeys, TheSerialOutlivesTheSignatureFile) {
    for (const Service::Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        Service service(layout);
        ASSERT_EQ(service.Publish().exitCode, 0);
        ASSERT_EQ(service.Publish().exitCode, 0);
        EXPECT_EQ(FirstRecordSerial(ReadFile(service.signature)), "2");
        const QByteArray listing = ReadFile(service.listing);

        // The signature file deleted: the next publish goes on from the serial signed last, and
        // still vouches for the listing it replaces.
        ASSERT_TRUE(QFile::remove(service.signature));
        service.Put(QStringLiteral("internet_test.txt"), "reachable again\n");
        ToolRun run = service.Publish();
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("publish serial 3"))) << run.out.toStdString();
        EXPECT_EQ(ReadFile(service.signature).split('\n').size(), 4);  // header, two records
        EXPECT_FALSE(run.err.contains(QStringLiteral("no record vouches")))
            << run.err.toStdString();

        // --serial may raise it, never lower or repeat it.
        const QMap<QString, QByteArray> before = Tree(service.root.path());
        for (const char* lower : {"3", "1"}) {
            run = service.Publish({QStringLiteral("--serial"), QString::fromLatin1(lower)});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral("is not above 3")))
                << run.err.toStdString();
            EXPECT_EQ(Tree(service.root.path()), before);
        }
        run = service.Publish({QStringLiteral("--serial"), QStringLiteral("10")});
        EXPECT_TRUE(run.out.contains(QStringLiteral("publish serial 10"))) << run.out.toStdString();
        ASSERT_TRUE(QFile::remove(service.signature));
        run = service.Publish();
        EXPECT_TRUE(run.out.contains(QStringLiteral("publish serial 11"))) << run.out.toStdString();

        // A record that is not one leaves the serial unknown: nothing is written.
        QFile record(service.Record());
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("damaged\n");
        record.close();
        const QMap<QString, QByteArray> damaged = Tree(service.root.path());
        run = service.Publish();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("is not qvpublish's publish record")))
            << run.err.toStdString();
        EXPECT_EQ(Tree(service.root.path()), damaged);
        (void)listing;
    }
}

TEST(QvPublishKeys, AnUnsignedPublishAfterASignedOneNeedsUnsigned) {
    for (const Service::Layout layout : kLayouts) {
        for (const bool signatureDeleted : {false, true}) {
            SCOPED_TRACE(std::string(LayoutName(layout)) +
                         (signatureDeleted ? ", signature deleted" : ""));
            Service service(layout);
            ASSERT_EQ(service.Publish().exitCode, 0);
            if (signatureDeleted) {
                ASSERT_TRUE(QFile::remove(service.signature));
            }
            service.Put(QStringLiteral("internet_test.txt"), "changed\n");
            const QMap<QString, QByteArray> before = Tree(service.root.path());
            ToolRun run = service.Publish({}, false);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral(
                "every launcher built or set up with the public key would refuse the listing")))
                << run.err.toStdString();
            EXPECT_EQ(Tree(service.root.path()), before);
            run = service.Publish({QStringLiteral("--unsigned")}, false);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(service.signature));
            EXPECT_TRUE(ReadFile(service.listing).contains("\"Length\": 8"));
        }
    }
}

TEST(QvPublishProgram, AListingToCarryDatesFromMustBeAListing) {
    const std::pair<QByteArray, const char*> cases[] = {
        {"[1, 2, 3]\n", "element 0 of the array is not an object"},
        {"[{\"Name\": \"qv.exe\"}]", "element 0 of the array carries no ObjectName"},
        {"{\"ObjectName\": \"qv.exe\"}", "it is not a JSON array"},
        {"not json", "it is not JSON"},
    };
    for (const Service::Layout layout : kLayouts) {
        for (const auto& [text, reason] : cases) {
            SCOPED_TRACE(std::string(LayoutName(layout)) + ": " + text.toStdString());
            Service service(layout);
            QFile listing(service.listing);
            ASSERT_TRUE(listing.open(QIODevice::WriteOnly));
            listing.write(text);
            listing.close();
            const QMap<QString, QByteArray> before = Tree(service.root.path());
            const ToolRun run = service.Publish({}, false);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(
                run.err.contains(QStringLiteral("is not a listing (") + QString::fromUtf8(reason)))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("move it away")));
            EXPECT_EQ(Tree(service.root.path()), before);
        }
    }
}

TEST(QvPublishProgram, TheOldLayoutStillPublishesAndSaysItGoes) {
    Service service(Service::Layout::AsItLies);
    const ToolRun run = service.Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("is served as it lies (the old layout, kept for "
                                        "this release only)")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("qvpublish --to SERVED-FOLDER SOURCE-FOLDER")));
    EXPECT_TRUE(ReadFile(service.listing).contains("\"qv.exe\""));
}

}  // namespace
