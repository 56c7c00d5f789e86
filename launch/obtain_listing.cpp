#include "launch/obtain_listing.h"

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "update/built_in_root.h"
#include "update/listing_source.h"
#include "update/listing_trust.h"
#include "update/whole_number.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qv {
namespace {

constexpr char kListingSerial[] = "ListingSerial";

// The form's transfers and clock, as finding the listing asks for them.
class FormListingFetch final : public ListingFetch {
  public:
    explicit FormListingFetch(Thelper& helper) : helper_(helper) {}
    bool Get(const std::string& url, std::string& answer) override {
        return helper_.HttpsGet(url, answer);
    }
    std::string TakeBody() override {
        std::string bytes;
        bytes.swap(helper_.lastTextBody);
        return bytes;
    }
    std::uint32_t UnixTimeNow() override { return helper_.UnixTimeNow(); }
    bool Ending() override { return app::TerminateRequested(); }

  private:
    Thelper& helper_;
};

}  // namespace

std::optional<listing::ReadResult> ObtainListing(Thelper& helper) {
    const bool signedListing = ListingMustBeSigned(helper.service);
    // A value that is not a serial remembers nothing; the next accepted listing replaces it.
    const std::int64_t remembered =
        signedListing ? ReadWholeNumber64(helper.GetRegistry(kListingSerial)).value_or(0) : 0;
    const std::int64_t highestAccepted = remembered > 0 ? remembered : 0;

    // The roots are remembered through the settings store and fetched like the listing.
    const RootAccess access{
        [&] { return helper.GetRegistry(kRememberedRootsSetting); },
        [&](const std::string& text) { helper.SetRegistry(kRememberedRootsSetting, text); },
        [&](const std::string& address) -> std::optional<std::string> {
            std::string answer;
            if (app::TerminateRequested() || !helper.HttpsGet(address, answer)) return std::nullopt;
            std::string bytes;
            bytes.swap(helper.lastTextBody);
            return bytes;
        },
        [&](const std::string& line) { helper.sm(line); }};
    std::optional<RootTrust> roots = RootTrust::Load(BuiltInListingRootText(), access);

    FormListingFetch fetch(helper);
    ListingAttempt used =
        FindListing(fetch, {helper.API_SERVER, helper.service.primaryListingUrl,
                            helper.service.fallbackListingUrl, helper.service.listingPublicKey,
                            highestAccepted, roots ? &*roots : nullptr});
    if (used.fromOther) helper.sm("The listing of the other endpoint is used.");
    switch (used.got) {
        case ListingAttempt::Got::NotFetched:
        case ListingAttempt::Got::Refused:
            // No message pumping precedes the box: it serves the window itself.
            dialogs::ErrorBox(used.text);
            return std::nullopt;
        case ListingAttempt::Got::Unreadable:
            throw Exception(ErrorKind::Format, used.text);
        case ListingAttempt::Got::Nothing:
        case ListingAttempt::Got::Listing:
            break;
    }
    // Remembered before anything is downloaded, so a run that fails later still refuses the
    // older listings from then on.
    if (signedListing && used.serial > highestAccepted) {
        helper.SetRegistry(kListingSerial, std::to_string(used.serial));
    }
    app::ProcessMessages();
    if (used.got == ListingAttempt::Got::Nothing) {
        if (used.nil) helper.sm("Cant check launcher updates, skipping.");
        return std::nullopt;
    }
    return std::move(used.read);
}

}  // namespace qv
