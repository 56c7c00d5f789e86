// The transfer methods of the form, over the HTTPS client.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/https_client.h"
#include "update/answer_text.h"
#include "update/connection_error_text.h"
#include "update/download_stamp.h"
#include "update/download_target.h"
#include "update/local_digests.h"
#include "update/partial_files.h"
#include "update/patched_download.h"
#include "update/resume_rules.h"
#include "update/served_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Well within what a window manager or Windows allows before calling a window hung, and short
// enough for paint and a drag to follow the mouse.
constexpr std::chrono::milliseconds kServeBeat{15};

// Runs a transfer off the window's thread, which meanwhile serves its events and moves the bar
// with the bytes received. No phase timer runs during a transfer, so no phase begins inside it.
void ServeWindowDuring(Thelper& helper, const std::function<void()>& transfer) {
    const auto showReceived = [&helper] {
        if (const auto count = helper.receivedCount.TakeNew()) helper.idDownloaderWork(*count);
    };
    (void)helper.receivedCount.TakeNew();  // a count left from a transfer before
    try {
        qv::RunServed(
            transfer,
            [&] {
                showReceived();
                qv::app::ProcessMessages();
            },
            kServeBeat);
    } catch (...) {
        showReceived();
        throw;
    }
    showReceived();
}

}  // namespace

void Thelper::ConfigureWorker() {
    worker = qv::MakeHttpsClient(
        qv::HttpsClientOptions{.accessKey = service.accessKey,
                               .stallLimit = service.stallLimit,
                               .connectLimit = service.connectLimit,
                               .minimumRateBytesPerSecond = service.minimumRateBytesPerSecond});
    // Called on the transfer's thread, which leaves the window to its own.
    worker->SetProgressHandler([this](std::int64_t count) { receivedCount.Report(count); });
}

bool Thelper::HttpsGet(const std::string& url, std::string& response) {
    // Whatever goes wrong, the caller gets false and a text to show, never an error.
    std::string message;
    try {
        if (qv::app::TerminateRequested()) {
            throw qv::Exception(qv::ErrorKind::Transfer,
                                "The launcher is ending; nothing is fetched.");
        }
        if (!worker) {
            throw qv::Exception(qv::ErrorKind::Transfer, "The HTTPS client could not be set up.");
        }
        qv::TextAnswer answer;
        ServeWindowDuring(*this, [&] { answer = worker->GetText(url); });
        response = qv::AnswerText(answer.body, answer.contentType);
        lastTextBody = std::move(answer.body);
        return true;
    } catch (const qv::Exception& error) {
        message = error.message();
    } catch (const std::bad_alloc&) {
        message = "Not enough memory for the transfer.";
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "The transfer failed for an unknown reason.";
    }
    response = qv::ConnectionErrorText(message, gameLang);
    return false;
}

bool Thelper::DownloadFileIndy(const std::string& source, const std::string& destination,
                               const qv::DownloadExpectation& expected,
                               qv::ReplacedFile* replaced) {
    // A file that is still being hashed is held open by the hashing thread, which would stand
    // in the way of its replacement.
    if (localDigests) localDigests->LetGo(destination);
    // Only a file whose digest and length are listed can be put together from two answers and
    // still be known whole; it is kept in the working folder, beside the file.
    const bool resumable =
        expected.sha256 && expected.size && destination.find('/') == std::string::npos;
    const std::string listedHex = expected.sha256 ? qv::Sha256Hex(*expected.sha256) : "";
    std::optional<qv::PartialRecord> record =
        resumable ? qv::partial_files::ReadRecord(destination) : std::nullopt;
    if (record && !qv::RecordFits(*record, expected.size, listedHex)) {
        qv::partial_files::RemoveRecord(destination, record, true);
        record.reset();
    }
    std::optional<qv::DownloadTarget> target;
    if (record) {
        try {
            // Hashing what the part holds takes a while for a large file: the window is served
            // meanwhile, as during the transfer.
            ServeWindowDuring(*this, [&] { target.emplace(destination, expected, record->part); });
        } catch (const qv::Exception&) {
            qv::partial_files::RemoveRecord(destination, record, true);
            record.reset();
        }
    }
    // Raises before any request when the destination cannot be created.
    if (!target) target.emplace(destination, expected);
    // Without a client nothing arrives; one that cannot set itself up fails the transfer below.
    // A run that is ending goes nowhere online.
    if (!worker || qv::app::TerminateRequested()) return false;
    const std::string address = source + "?q=" + qv::DownloadStamp(localClock());
    const std::int64_t length = expected.size.value_or(0);
    std::string validator = record ? record->validator : std::string();
    for (int attempt = 0;; ++attempt) {
        const std::int64_t held = target->written();
        const qv::DownloadAsk ask = qv::AskFor(qv::MostBytes(expected), held, validator);
        qv::AnswerVerdict verdict = qv::AnswerVerdict::Failed;
        const auto judge = [&](const qv::AnswerHead& head) {
            verdict = qv::JudgeAnswer(ask, length, head);
            receivedCount.StartFrom(verdict == qv::AnswerVerdict::Rest ? held : 0);
            if (verdict == qv::AnswerVerdict::Whole) {
                if (target->written() > 0) target->Restart();
                validator = qv::ResumeValidator(head);
                // Recorded before the body comes, so that a run that is closed or killed
                // meanwhile leaves a part the next one can take up too.
                if (resumable && !validator.empty()) {
                    qv::PartialRecord fresh{target->partName(), length, listedHex, validator};
                    if (qv::partial_files::WriteRecord(destination, fresh)) record = fresh;
                }
            } else if (verdict == qv::AnswerVerdict::Unusable) {
                throw qv::Exception(qv::ErrorKind::Transfer,
                                    "The server's answer does not continue the download.");
            }
        };
        try {
            ServeWindowDuring(*this, [&] {
                worker->Download(
                    address, ask, judge,
                    [&target](const char* data, std::size_t size) { target->Write(data, size); });
            });
            break;
        } catch (const qv::Exception& error) {
            receivedCount.StartFrom(0);
            if (verdict == qv::AnswerVerdict::Unusable) {
                // What is held cannot be continued: the whole file once more, in this run.
                target->Restart();
                validator.clear();
                if (record) qv::partial_files::RemoveRecord(destination, record, false);
                record.reset();
                if (attempt == 0) continue;
                return false;
            }
            const bool keeps = resumable && qv::KeepsPart(target->written(), expected.size, true,
                                                          validator, error.kind(), error.message());
            if (keeps && attempt == 0 &&
                qv::WorthAnotherAttempt(error.kind(), error.message(), target->written() > held)) {
                continue;  // the rest, at once
            }
            // The caller decides whether to mention it; the old destination is still in place.
            const std::string part = keeps ? target->KeepPart() : std::string();
            const qv::PartialRecord kept{part, length, listedHex, validator};
            if (part.empty() ||
                (kept != record && !qv::partial_files::WriteRecord(destination, kept))) {
                if (!part.empty()) qv::file_paths::RemoveFile(part);
                if (record) qv::partial_files::RemoveRecord(destination, record, false);
            }
            return false;
        }
    }
    receivedCount.StartFrom(0);
    // The file is whole or not at all: the record goes whatever the check below finds, and
    // a file that does not match goes with it.
    if (record) qv::partial_files::RemoveRecord(destination, record, false);
    // A file that does not match, or that cannot be synced or put in place, is a failed
    // download like any other: the old destination stays.
    if (!replaced) return target->Commit();
    if (!target->Commit(&replaced->kept)) return false;
    replaced->installed = target->digest();
    return true;
}

bool Thelper::DownloadThroughPatch(const std::string& folder, const std::string& destination,
                                   const qv::ChosenPatch& chosen,
                                   const qv::DownloadExpectation& expected,
                                   qv::ReplacedFile* replaced) {
    if (!worker || qv::app::TerminateRequested()) return false;
    // The bar follows the patch's bytes while they arrive.
    downloadProgressBar->SetMaximum(chosen.length <= INT32_MAX ? std::int32_t(chosen.length) : 100);
    downloadProgressBar->SetValue(0);
    // The patch is held in memory, bounded by its listed length; a patch is listed only when
    // it is far smaller than the file it makes.
    std::vector<std::uint8_t> patch;
    patch.reserve(std::size_t(chosen.length));
    const std::string address = folder + chosen.name + "?q=" + qv::DownloadStamp(localClock());
    try {
        ServeWindowDuring(*this, [&] {
            worker->Get(
                address,
                [&patch, &chosen](const char* data, std::size_t size) {
                    if (std::int64_t(patch.size() + size) > chosen.length) {
                        throw qv::Exception(qv::ErrorKind::Transfer,
                                            "The patch is longer than listed.");
                    }
                    patch.insert(patch.end(), data, data + size);
                },
                chosen.length);
        });
    } catch (const qv::Exception& error) {
        sm("The patch could not be downloaded: " + error.message());
        return false;
    }
    if (localDigests) localDigests->LetGo(destination);
    const qv::PatchedBuild build = qv::BuildFromPatch(destination, chosen, patch, expected);
    if (build.failure != qv::PatchedFailure::None) {
        sm("The patch was not used: " + qv::PatchedFailureText(build));
        return false;
    }
    try {
        // Put in place exactly as a download would be, with the same checks.
        qv::DownloadTarget target(destination, expected);
        target.Write(reinterpret_cast<const char*>(build.bytes.data()), build.bytes.size());
        if (!replaced) return target.Commit();
        if (!target.Commit(&replaced->kept)) return false;
        replaced->installed = target.digest();
        return true;
    } catch (const qv::Exception& error) {
        sm("The patched file could not be put in place: " + error.message());
        return false;
    }
}

void Thelper::idDownloaderWork(std::int64_t AWorkCount) {
    // The count is taken as a 32-bit number; the bar ignores values outside its range, so
    // they are held at its ends.
    const auto count = static_cast<std::int32_t>(AWorkCount);
    downloadProgressBar->SetValue(
        std::clamp(count, downloadProgressBar->Minimum(), downloadProgressBar->Maximum()));
}
