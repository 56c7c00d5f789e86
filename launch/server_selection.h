#pragma once
// The second half of AppGo: which listing endpoint this run asks, and a test download from
// the download endpoint.

class Thelper;

namespace qv::launch {

/// Sets API_SERVER and DOWNLOAD_SERVER. A stored ServerApi of exactly "2" picks the fallback
/// listing endpoint and any other stored text the primary one, without a test; an empty one
/// tests primary then fallback and stores the first that answers ("1" or "2").
void SelectListingEndpoint(Thelper& helper);

/// Downloads the download endpoint's test file and deletes it again when that worked. A failed
/// download changes nothing. Throws qv::Exception when the local file cannot be created.
void TestDownloadEndpoint(Thelper& helper);

}  // namespace qv::launch
