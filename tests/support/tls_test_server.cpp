/*
 * Runs the Python HTTPS service as a child process and talks to it through files in one temporary
 * folder. Start makes the certificates, launches the service and reads its three ports from
 * ready.json; after that, rules go out through control/rules.json, and requests and byte counts
 * come back through JSON-lines logs in the same control folder. The environment class ties this to
 * the test program: the service starts before the trust variables are set and stops at teardown.
 * Two free helpers supply a port with no listener and point the proxy variables at it.
 */
#include "tests/support/tls_test_server.h"

#include "platform/linux/unique_fd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace qv::test {
namespace {

// QV_SOURCE_DIR must be a string literal macro, since it is joined to the rest at compile time;
// the working folder therefore plays no part in finding the script.
const QString kScript = QStringLiteral(QV_SOURCE_DIR "/tests/fixtures/tls_service.py");

// Blocks until the program ends, for at most 60 seconds. Merging the channels puts the program's
// error output into the exception text as well.
void RunOrThrow(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started. The exit status is
    // tested before the code because the code means nothing after a crash.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error("test service setup failed: " + process.readAll().toStdString());
    }
}

}  // namespace

// Built on the first call and destroyed at program exit. Members go in reverse order of
// declaration, so process_ is gone before root_ removes the folder the service works in.
TlsTestServer& TlsTestServer::Instance() {
    static TlsTestServer server;
    return server;
}

QString TlsTestServer::BaseUrlOn(int port) {
    return QStringLiteral("https://127.0.0.1:%1/").arg(port);
}

QString TlsTestServer::CaFile() const {
    return Path(QStringLiteral("certs/ca.pem"));
}
QString TlsTestServer::FilesFolder() const {
    return Path(QStringLiteral("files"));
}

void TlsTestServer::Start() {
    if (!root_.isValid()) throw std::runtime_error("no temporary folder for the test service");
    const QString python = QStringLiteral(QV_PYTHON);
    const QString certs = Path(QStringLiteral("certs"));
    QDir(root_.path()).mkpath(QStringLiteral("files"));
    // SetRules saves into this folder and does not create it itself.
    QDir(root_.path()).mkpath(QStringLiteral("control"));
    // Must finish before the launch below, which passes the certificate and key files by path.
    RunOrThrow(python, {kScript, QStringLiteral("--make-certs"), certs});

    const QString ready = Path(QStringLiteral("ready.json"));
    process_.setStandardOutputFile(Path(QStringLiteral("server.log")));
    process_.setStandardErrorFile(Path(QStringLiteral("server.log")), QIODevice::Append);
    // Should the test program crash, the server must not outlive it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Port 0 leaves the choice to the system, so the real numbers are known only from the ready
    // file.
    process_.start(python, {kScript,
                            QStringLiteral("--serve-folder"),
                            FilesFolder(),
                            QStringLiteral("--port"),
                            QStringLiteral("0"),
                            QStringLiteral("--cert"),
                            certs + QStringLiteral("/server.pem"),
                            QStringLiteral("--key"),
                            certs + QStringLiteral("/server.key"),
                            QStringLiteral("--wrong-host-cert"),
                            certs + QStringLiteral("/wronghost.pem"),
                            QStringLiteral("--wrong-host-key"),
                            certs + QStringLiteral("/wronghost.key"),
                            QStringLiteral("--untrusted-cert"),
                            certs + QStringLiteral("/untrusted.pem"),
                            QStringLiteral("--untrusted-key"),
                            certs + QStringLiteral("/untrusted.key"),
                            QStringLiteral("--control-dir"),
                            Path(QStringLiteral("control")),
                            QStringLiteral("--ready-file"),
                            ready});
    if (!process_.waitForStarted(10'000)) throw std::runtime_error("test service did not start");

    const QDeadlineTimer deadline(20'000);
    // The ready file's appearance is the signal to go on. A service that has exited ends the wait
    // at once instead of using up the 20 seconds.
    while (!QFile::exists(ready)) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            throw std::runtime_error("test service never became ready; see " +
                                     Path(QStringLiteral("server.log")).toStdString());
        }
        QThread::msleep(20);
    }
    QFile file(ready);
    file.open(QIODevice::ReadOnly);
    const QJsonObject ports = QJsonDocument::fromJson(file.readAll()).object();
    // A missing or non-numeric entry gives 0 here, not an error.
    port_ = ports.value(QStringLiteral("port")).toInt();
    wrongHostPort_ = ports.value(QStringLiteral("wrongHostPort")).toInt();
    untrustedPort_ = ports.value(QStringLiteral("untrustedPort")).toInt();
}

void TlsTestServer::Stop() {
    // Makes a second Stop, or one after a failed launch, harmless.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();  // SIGKILL to the server's pid: stalled answers must not hold us up
    process_.waitForFinished(10'000);
}

// Overwrites an existing file of that name. Folders within `name` are not created, so they must
// already exist.
QString TlsTestServer::PutFile(const QString& name, const QByteArray& content) const {
    const QString path = QDir(FilesFolder()).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return path;
}

void TlsTestServer::SetRules(const QJsonObject& rules) const {
    // The server reads the file at every request: replace it whole, never half-written.
    QSaveFile out(Path(QStringLiteral("control/rules.json")));
    // Without a successful commit the previous rules file stays in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(rules).toJson()) < 0 ||
        !out.commit()) {
        throw std::runtime_error("cannot write the test service's rules");
    }
}

void TlsTestServer::ClearRules() const {
    QFile::remove(Path(QStringLiteral("control/rules.json")));
}

QList<RecordedRequest> TlsTestServer::Requests() const {
    QList<RecordedRequest> requests;
    QFile log(Path(QStringLiteral("control/requests.jsonl")));
    // No log counts as no requests, which is also the state right after ClearRequests.
    if (!log.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // Splitting after a final newline leaves an empty last piece, which must not become a
        // request.
        if (line.trimmed().isEmpty()) continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        RecordedRequest request;
        request.method = entry.value(QStringLiteral("method")).toString();
        request.path = entry.value(QStringLiteral("path")).toString();
        request.query = entry.value(QStringLiteral("query")).toString();
        const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // The map sorts by name, so the order in which the headers arrived is lost.
            request.headers.insert(it.key(), it.value().toString());
        }
        requests << request;
    }
    return requests;
}

void TlsTestServer::ClearRequests() const {
    QFile::remove(Path(QStringLiteral("control/requests.jsonl")));
    // Removed together with the requests, or SentBytes would still report a count from before the
    // clearing.
    QFile::remove(Path(QStringLiteral("control/sent.jsonl")));
}

qint64 TlsTestServer::SentBytes(const QString& path) const {
    QFile log(Path(QStringLiteral("control/sent.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) return -1;
    qint64 sent = -1;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QStringLiteral("path")).toString() == path) {
            // Later lines replace earlier ones: with 100 and then 250 logged for the same path,
            // the result is 250. An entry without a numeric count gives -1, the same as no entry.
            sent = entry.value(QStringLiteral("bytes")).toInteger(-1);
        }
    }
    return sent;
}

void TlsServerEnvironment::SetUp() {
    TlsTestServer& server = TlsTestServer::Instance();
    // Has to come first, because it creates the CA file named below.
    server.Start();
    // OpenSSL's convention: only this CA is trusted by every client the tests make.
    setenv("SSL_CERT_FILE", server.CaFile().toLocal8Bit().constData(), 1);
    unsetenv("SSL_CERT_DIR");
}

void TlsServerEnvironment::TearDown() {
    TlsTestServer::Instance().Stop();
}

int UnusedLocalPort() {
    // Bind to port 0, learn the port the system chose, and close again: nobody listens there.
    const qv::UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: getsockname overwrites `address` with the port that bind obtained, and
    // ntohs then turns it from network to host byte order.
    if (socket.get() < 0 ||
        ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free local port");
    }
    return ntohs(address.sin_port);
}

void PointProxiesNowhere() {
    const QByteArray proxy =
        QStringLiteral("http://127.0.0.1:%1/").arg(UnusedLocalPort()).toLatin1();
    // Both spellings are set, since these names are case-sensitive in the environment; existing
    // values are overwritten.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        setenv(name, proxy.constData(), 1);
    }
}

}  // namespace qv::test
