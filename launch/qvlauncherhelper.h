#pragma once
// Thelper: the bootstrap launcher's one state object, owning the splash window, the phase
// timers and the HTTPS client.

#include "launch/version_text.h"
#include "platform/local_time.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "update/download_expectation.h"
#include "update/patch_choice.h"
#include "update/served_transfer.h"
#include "update/service_config.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class HttpsClient;
class LocalDigests;
}  // namespace qv
namespace qv::listing {
struct Entry;
}  // namespace qv::listing

namespace qv {
/// What a download that keeps the file it replaced leaves for the hand-over.
struct ReplacedFile {
    std::string kept;  ///< the replaced file's temporary name; empty when there was none
    std::optional<Sha256Digest> installed;  ///< the new file's digest
};
}  // namespace qv

/// True when a folder exists at `path` and a new file can be created in it.
bool IsFolderWritable(const std::string& path);

class Thelper {
  public:
    /// Makes the timers of the phase chain.
    using TimerFactory = std::function<std::unique_ptr<qv::app::Timer>(
        std::string_view name, std::chrono::milliseconds interval)>;

    /// The form in this platform's real window, with the application's timers.
    Thelper();
    /// The form in `window` (a stand-in, say), with timers made by `timers`.
    explicit Thelper(std::unique_ptr<qv::ui::SplashWindow> window, TimerFactory timers = {});
    ~Thelper();
    Thelper(const Thelper&) = delete;
    Thelper& operator=(const Thelper&) = delete;

    /// The show option RunApplication is given for every start (SW_SHOWNORMAL).
    static constexpr int kShowNormal = 1;

    // --- State that passes between phases ---
    bool devMode = false;
    std::string gameLang;
    std::int64_t remoteFileSize = 0;
    std::unique_ptr<std::vector<std::string>> utilFiles;  // lives only within one UpdateCheck
    std::string API_SERVER;
    std::string DOWNLOAD_SERVER;
    /// The main launcher this run replaced, kept beside the new one under a temporary name
    /// until the new one has started; empty when none is kept.
    std::string keptLauncher;
    /// The digest of the main launcher this run installed, remembered should it not start.
    std::optional<qv::Sha256Digest> installedLauncher;

    // --- The window and its elements, in drawing order (owned by the window) ---
    std::unique_ptr<qv::ui::SplashWindow> window;
    qv::ui::Picture* background = nullptr;
    qv::ui::Picture* logo = nullptr;
    qv::ui::Label* title = nullptr;
    qv::ui::Label* status = nullptr;
    qv::ui::Label* statusDownloading = nullptr;
    qv::ui::Label* devModeLabel = nullptr;
    qv::ui::Label* versionInfo = nullptr;
    qv::ui::ProgressBar* downloadProgressBar = nullptr;

    // --- Timers of the phase chain ---
    std::unique_ptr<qv::app::Timer> fadeIn;
    std::unique_ptr<qv::app::Timer> update;
    std::unique_ptr<qv::app::Timer> startingUp;

    /// Digests of "qv.exe" and "sk4d.dll", taken off this thread from the fade-in on.
    std::unique_ptr<qv::LocalDigests> localDigests;

    // --- The HTTPS client ---
    std::unique_ptr<qv::HttpsClient> worker;
    /// What the running transfer has received so far, reported from the thread it runs on.
    qv::ReceivedCount receivedCount;
    /// The body of the last HttpsGet that succeeded, as the bytes that arrived: a signature is
    /// checked over these, not over their decoded text.
    std::string lastTextBody;
    /// The service's addresses, access key and stall limit; set before FormCreate.
    qv::ServiceConfig service;
    /// The local time that stamps download addresses; replaceable for tests.
    std::function<qv::LocalTime()> localClock = [] { return qv::LocalTimeNow(); };

    // --- Events ---
    void FormCreate();
    void FormShow();
    void fadeInTimer();
    void updateTimer();
    void startingUpTimer();
    /// Mouse press on the background picture; `pos` is the press position within it.
    void backgroundMouseDown(qv::ui::MouseButton button, qv::ui::Point pos);

    /// Trace hook: one line of the phase trace, which is off by default.
    void sm(std::string_view text);

    // --- Phases ---
    void AppGo();
    /// True when the listing endpoint at `baseAddress` answers its listing.
    bool CanAccessAPIServer(const std::string& baseAddress);
    void UpdateCheck();
    /// True when the main launcher must be downloaded for a listing entry of this size and date
    /// (false for an entry that cannot be read, which is never followed).
    bool ShouldDownloadLauncher(std::int64_t remoteSize, const std::string& remoteLastChanged);
    /// Remembers the build this run installed as one that cannot be started here.
    void RememberRefusedLauncher();
    /// The text of the first pair of a listing entry named `key`, or "key : <key> not found".
    std::string jsonKV(const qv::listing::Entry& JSON, const std::string& key);

    // --- Transfers ---
    /// Configures `worker` once, as the last step of the form's creation.
    void ConfigureWorker();
    /// GETs `url`; true with the body in `response`, or false with the connection error text.
    bool HttpsGet(const std::string& url, std::string& response);
    /// Downloads `source` plus the time-stamp query into `destination`; true when the file
    /// matches `expected` and has replaced it (kept aside in `replaced`, when given). Throws
    /// qv::Exception, before any request, when the destination cannot be created.
    bool DownloadFileIndy(const std::string& source, const std::string& destination,
                          const qv::DownloadExpectation& expected = {},
                          qv::ReplacedFile* replaced = nullptr);
    /// Downloads the patch `chosen` (its name joined to `folder`, plus the time-stamp query)
    /// and makes `destination`'s new build from the file there; true when that matches
    /// `expected` (which names the listed size and digest) and has replaced the destination as
    /// DownloadFileIndy does. False, with the old file in place, for any failure: the caller
    /// then downloads the full file.
    bool DownloadThroughPatch(const std::string& folder, const std::string& destination,
                              const qv::ChosenPatch& chosen,
                              const qv::DownloadExpectation& expected,
                              qv::ReplacedFile* replaced = nullptr);
    /// Progress of a transfer: puts the bar at the cumulative byte count.
    void idDownloaderWork(std::int64_t AWorkCount);

    // --- Settings ---
    void SetRegistry(const std::string& path, const std::string& value);
    std::string GetRegistry(const std::string& path);

    // --- Processes ---
    /// The hand-over: starts "qv.exe" (with "-dev" in developer mode) unless one runs.
    void StartMainLauncher();
    /// Ends the run early without leaving the player without the game: nothing more goes
    /// online, the main launcher is started unless it runs, and the program ends once the
    /// running event is over. Does nothing once the end has been asked for.
    void HandOver();
    bool ProcessExists(const std::string& exeFileName);
    int KillProcess(const std::string& exeFileName);
    int RunApplication(const std::string& AExecutableFile, const std::string& AParameters,
                       int AShowOption);

    // --- Clock and file sizes ---
    double NowUTC();
    std::uint32_t UnixTimeNow();
    std::int64_t LocalFileSize(const std::string& local);

    // --- Window operations used by the phases ---
    int AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(int value);
    /// Puts `status` or `statusDownloading` in view at the status line, parking the other.
    void ShowStatusLine(qv::ui::Label* label);
    /// Sets the version label's text; its box fits the text and keeps its right edge.
    void SetVersionCaption(std::string_view caption);
    /// Steps the progress bar by its step (3) and gives the new position.
    int StepProgressBar();

  private:
    void BuildElements();
    void StartPhaseTimer(qv::app::Timer& timer);
    /// Runs one tick of a phase timer. An error that escapes the phase's own guards is shown
    /// as a phase error is, and the run goes on to the hand-over: no tick lets one out.
    void RunTick(void (Thelper::*phase)());
    /// Runs one phase's work; an error that escapes it is shown, as the event loop would.
    template <typename Work>
    void RunGuarded(Work&& work);

    int alphaBlendValue_ = 0;
};

/// Creates the form as the program entry does: build, take `config`, FormCreate, show,
/// FormShow.
std::unique_ptr<Thelper> CreateForm(qv::ServiceConfig config = {});
