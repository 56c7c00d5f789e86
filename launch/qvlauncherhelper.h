#pragma once
// Thelper: the bootstrap launcher's one state object. It is the splash window, it owns the
// timers that walk the launch phases and the HTTPS client, and every operation of the program
// is one of its methods or a plain routine declared here. The method bodies live in the
// folder of the subsystem that owns them.

#include "launch/version_text.h"
#include "update/download_expectation.h"
#include "update/service_config.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

namespace qv {
class HttpsClient;
class LocalDigests;
class PictureBox;
}  // namespace qv
namespace qv::listing {
struct Entry;
}  // namespace qv::listing

/// True when a folder exists at `path` and a new file can be created in it.
bool IsFolderWritable(const std::string& path);

class Thelper : public QWidget {
    Q_OBJECT

  public:
    explicit Thelper(QWidget* parent = nullptr);
    ~Thelper() override;

    /// The show option RunApplication is given for every start (SW_SHOWNORMAL).
    static constexpr int kShowNormal = 1;

    // --- State that passes between phases ---
    bool devMode = false;
    QString gameLang;
    std::int64_t remoteFileSize = 0;
    std::unique_ptr<QStringList> utilFiles;  // lives only within one UpdateCheck
    QString API_SERVER;
    QString DOWNLOAD_SERVER;

    // --- Window elements, in drawing order (owned by the form as their Qt parent) ---
    qv::PictureBox* background = nullptr;
    qv::PictureBox* logo = nullptr;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    QLabel* statusDownloading = nullptr;
    QLabel* devModeLabel = nullptr;
    QLabel* versionInfo = nullptr;
    QProgressBar* downloadProgressBar = nullptr;

    // --- Timers of the phase chain ---
    QTimer* fadeIn = nullptr;
    QTimer* update = nullptr;  // hides QWidget::update: the phase chain calls its timer update
    QTimer* startingUp = nullptr;

    /// Digests of "qv.exe" and "sk4d.dll", taken off this thread from the fade-in on.
    std::unique_ptr<qv::LocalDigests> localDigests;

    // --- The HTTPS client ---
    std::unique_ptr<qv::HttpsClient> worker;
    /// The body of the last HttpsGet that succeeded, as the bytes that arrived: a signature is
    /// checked over these, not over their decoded text.
    std::string lastTextBody;
    /// The service's addresses, access key and stall limit; set before FormCreate.
    qv::ServiceConfig service;
    /// The local time that stamps download addresses; replaceable for tests.
    std::function<QDateTime()> localClock = [] { return QDateTime::currentDateTime(); };

    // --- Events ---
    void FormCreate();
    void FormShow();
    void fadeInTimer();
    void updateTimer();
    void startingUpTimer();
    /// Mouse press on the background picture; `pos` is the press position within it.
    void backgroundMouseDown(Qt::MouseButton button, const QPoint& pos);

    /// Trace hook: feeds the "qv.trace" logging category, which is off by default.
    void sm(const QString& text);

    // --- Phases ---
    void AppGo();
    /// True when the listing endpoint at `baseAddress` answers its listing.
    bool CanAccessAPIServer(const QString& baseAddress);
    void UpdateCheck();
    /// True when the main launcher must be downloaded for a listing entry of this size and date.
    bool ShouldDownloadLauncher(std::int64_t remoteSize, const QString& remoteLastChanged);
    /// True when the main launcher there, current by its date, differs from the digest the
    /// entry lists and must be downloaded again.
    bool LauncherNeedsRepair(const qv::listing::Entry& entry, const QString& remoteLastChanged);
    /// The text of the first pair of a listing entry named `key`, or "key : <key> not found".
    QString jsonKV(const qv::listing::Entry& JSON, const QString& key);

    // --- Transfers ---
    /// Configures `worker` once, as the last step of the form's creation.
    void ConfigureWorker();
    /// GETs `url`; true with the body in `response`, or false with the connection error text.
    bool HttpsGet(const QString& url, QString& response);
    /// Downloads `source` plus the time-stamp query into `destination`; true when the transfer
    /// succeeded and the file matches `expected` and has replaced the destination. Throws
    /// qv::Exception, before any request, when the destination cannot be created.
    bool DownloadFileIndy(const QString& source, const QString& destination,
                          const qv::DownloadExpectation& expected = {});
    /// Progress of a transfer: puts the bar at the cumulative byte count.
    void idDownloaderWork(std::int64_t AWorkCount);

    // --- Settings ---
    void SetRegistry(const QString& path, const QString& value);
    QString GetRegistry(const QString& path);

    // --- Processes ---
    /// The hand-over: starts "qv.exe" (with "-dev" in developer mode) unless one runs.
    void StartMainLauncher();
    /// Ends the run early without leaving the player without the game: nothing more goes
    /// online, the main launcher is started unless it runs, and the program ends once the
    /// running event is over. Does nothing once the end has been asked for.
    void HandOver();
    bool ProcessExists(const QString& exeFileName);
    int KillProcess(const QString& exeFileName);
    int RunApplication(const QString& AExecutableFile, const QString& AParameters, int AShowOption);

    // --- Clock and file sizes ---
    double NowUTC();
    std::uint32_t UnixTimeNow();
    std::int64_t LocalFileSize(const std::string& local);

    // --- Window operations used by the phases ---
    int AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(int value);
    /// Puts `status` or `statusDownloading` in view at the status line, parking the other.
    void ShowStatusLine(QLabel* label);
    /// Sets the version label's text; its box fits the text and keeps its right edge.
    void SetVersionCaption(const QString& caption);
    /// Steps the progress bar by its step (3) and gives the new position.
    int StepProgressBar();

  private:
    void BuildElements();
    void StartPhaseTimer(QTimer* timer);
    /// Runs one phase's work; an error that escapes it is shown, as the event loop would.
    template <typename Work>
    void RunGuarded(Work&& work);

    int alphaBlendValue_ = 0;
};

/// Creates the form as the program entry does: build, take `config`, FormCreate, show,
/// FormShow.
std::unique_ptr<Thelper> CreateForm(qv::ServiceConfig config = {});
