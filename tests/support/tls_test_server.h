#pragma once
// The HTTPS test service (tests/fixtures/tls_service.py) for one test program: a test CA and
// certificates made at start, the server on free ports of 127.0.0.1, trusted by the program
// through SSL_CERT_FILE, stopped by its process id at the end.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

/// One request as the server received it.
struct RecordedRequest {
    QString method;
    QString path;                    ///< without the query
    QString query;                   ///< without the "?"
    QMap<QString, QString> headers;  ///< names as sent
};

class TlsTestServer {
  public:
    /// The program's one server; running between the environment's SetUp and TearDown.
    static TlsTestServer& Instance();

    /// Makes the certificates, starts the server and waits until it accepts connections.
    void Start();
    /// Stops the server by its process id.
    void Stop();

    /// "https://127.0.0.1:PORT/", trusted and naming 127.0.0.1.
    QString BaseUrl() const { return BaseUrlOn(port_); }
    /// The same service behind a trusted certificate for another host.
    QString WrongHostBaseUrl() const { return BaseUrlOn(wrongHostPort_); }
    /// The same service behind a certificate from a CA nobody trusts.
    QString UntrustedBaseUrl() const { return BaseUrlOn(untrustedPort_); }
    /// The test CA's certificate file.
    QString CaFile() const;
    /// The folder whose files the server publishes under launcher/.
    QString FilesFolder() const;
    /// Writes `content` as the published file `name`; gives its path.
    QString PutFile(const QString& name, const QByteArray& content) const;

    /// Replaces the answer rules (see tls_service.py: "accessKey", "paths").
    void SetRules(const QJsonObject& rules) const;
    /// Back to the normal answers.
    void ClearRules() const;
    /// Every request received since the last ClearRequests, in order.
    QList<RecordedRequest> Requests() const;
    /// Forgets the requests and what was sent of endless answers.
    void ClearRequests() const;
    /// The bytes the server sent of the last endless answer on `path` once the client had
    /// gone; -1 when there is none yet.
    qint64 SentBytes(const QString& path) const;

  private:
    static QString BaseUrlOn(int port);
    QString Path(const QString& name) const { return root_.filePath(name); }

    QTemporaryDir root_;
    QProcess process_;
    int port_ = 0;
    int wrongHostPort_ = 0;
    int untrustedPort_ = 0;
};

/// Starts TlsTestServer::Instance() for the whole test program and points OpenSSL's trust
/// at its CA. Register with testing::AddGlobalTestEnvironment.
class TlsServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
};

/// A TCP port on 127.0.0.1 that nothing listens on (connections are refused).
int UnusedLocalPort();

/// Points every proxy variable at a port where nothing listens, so a transfer that consulted
/// them would fail: the client must go direct whatever the environment says.
void PointProxiesNowhere();

}  // namespace qv::test
