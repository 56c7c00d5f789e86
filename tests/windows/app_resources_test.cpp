// The program's resource script on Windows, linked into this test as into the program: the
// resources by type and name, the version record and the version label's text.

#include "launch/version_text.h"
#include "platform/error.h"
#include "platform/resources.h"
#include "platform/version_record.h"
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps line endings as they are in the file, so the result can be compared byte for
// byte with a resource. A file that cannot be opened is recorded as a failure but does not stop
// the test: the caller gets an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Takes its list by value and sorts that copy. Lists are compared through it, so no test depends
// on the order in which resources or folder entries are reported.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AppResources, FindsEachResourceByTypeAndNameInAnyCase) {
    const std::string source = QV_SOURCE_DIR;
    const std::string made = QV_MADE_DIR;
    struct Case {
        const char* type;
        const char* name;
        std::string file;
    };
    // Several rows lead to the same file through different spellings: "Logo" and "LOGO" must both
    // give the bytes of logo.pixels, whatever the case of the type beside them.
    const Case cases[] = {
        {"PIXELS", "background", made + "/background.pixels"},
        {"Pixels", "Logo", made + "/logo.pixels"},
        {"pixels", "LOGO", made + "/logo.pixels"},
        {"VCLSTYLE", "QUORVANE", source + "/resources/style/quorvane.qss"},
        {"vclstyle", "quorvane", source + "/resources/style/quorvane.qss"},
        {"FONT", "Carlito-Regular.ttf", QV_CARLITO_FILE},
        {"RCDATA", "SSLEAY32_DLL", source + "/resources/tls/ssleay32.txt"},
        {"rcdata", "libeay32_dll", source + "/resources/tls/libeay32.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.name);
        const std::string expected = FileBytes(c.file);
        // Without this check, a source file that is missing or empty would match a resource that
        // is empty too. A failed ASSERT leaves the whole test, so the later rows are not tried.
        ASSERT_FALSE(expected.empty());
        const auto found = qv::resources::Find(c.type, c.name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, expected);
        const auto view = qv::resources::View(c.type, c.name);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(*view, expected);
        // The bytes where they lie in the program: the same place every time.
        EXPECT_EQ(qv::resources::View(c.type, c.name)->data(), view->data());
    }
}

// Type and name must match together: "background" is found under PIXELS in the test above but must
// give nothing under RCDATA. An empty type or name gives an empty result as well, not an error.
TEST(AppResources, MissingResourcesAreNothing) {
    const struct {
        const char* type;
        const char* name;
    } cases[] = {
        {"PIXELS", "nothing"},
        {"NOTYPE", "logo"},
        {"PIXELS", ""},
        {"", "logo"},
        {"PIXELS", "2"},
        {"RCDATA", "background"},
        // The window draws the pictures' pixels: their PNG files stay out of the program.
        {"PNG", "background"},
        {"PNG", "logo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.name);
        EXPECT_FALSE(qv::resources::Find(c.type, c.name).has_value());
        EXPECT_FALSE(qv::resources::View(c.type, c.name).has_value());
    }
}

// Names come back in upper case, so the font looked up above as "Carlito-Regular.ttf" is listed as
// "CARLITO-REGULAR.TTF". The version record has a number for a name, listed as the text "1". An
// unknown type gives an empty list.
TEST(AppResources, NamesListEachTypesResourcesAsStored) {
    const struct {
        const char* type;
        std::vector<std::string> names;
    } cases[] = {
        {"pixels", {"BACKGROUND", "LOGO"}},
        {"PNG", {}},
        {"VCLSTYLE", {"QUORVANE"}},
        {"FONT", {"CARLITO-REGULAR.TTF"}},
        {"RCDATA", {"LIBEAY32_DLL", "SSLEAY32_DLL"}},
        {"VERSION", {"1"}},
        {"NOTYPE", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Only the actual list is sorted, so each expected list has to be written in sorted order:
        // LIBEAY32_DLL before SSLEAY32_DLL.
        EXPECT_EQ(Sorted(qv::resources::Names(c.type)), c.names);
    }
    // Every name listed is found by it.
    for (const std::string& name : qv::resources::Names("PIXELS")) {
        EXPECT_TRUE(qv::resources::Find("PIXELS", name).has_value()) << name;
    }
}

// Gives each test an empty folder of its own under the user's temporary folder. The process id in
// its name keeps test programs that run at the same time apart.
class AppResourcesSave : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::filesystem::path(temp) /
                  ("qv_app_resources_" + std::to_string(::GetCurrentProcessId()));
        // A run that ended before TearDown may have left a folder under the same process id, and
        // its files would show up in Entries().
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const char* name) const {
        return qv::win::FromWide((folder_ / name).wstring());
    }
    // Lists the folder's direct entries, files and folders alike, so that a stray file left behind
    // by a save is noticed.
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            entries.push_back(qv::win::FromWide(entry.path().filename().wstring()));
        }
        return Sorted(entries);
    }

    std::filesystem::path folder_;
};

TEST_F(AppResourcesSave, WritesOrReplacesTheFileAndLeavesNothingElse) {
    const std::string expected = *qv::resources::Find("RCDATA", "SSLEAY32_DLL");
    // Saved by lower-case names, while the expected bytes were found by upper-case ones: saving
    // has to ignore case as finding does.
    qv::resources::SaveToFile("rcdata", "ssleay32_dll", Path("ssleay32.dll"));
    EXPECT_EQ(FileBytes((folder_ / "ssleay32.dll").string()), expected);

    // The unnamed stream is closed at the end of this statement, so the old file is complete and
    // no longer open when the save replaces it.
    std::ofstream(folder_ / "libeay32.dll", std::ios::binary) << "an older, much longer file";
    qv::resources::SaveToFile("RCDATA", "LIBEAY32_DLL", Path("libeay32.dll"));
    EXPECT_EQ(FileBytes((folder_ / "libeay32.dll").string()),
              *qv::resources::Find("RCDATA", "LIBEAY32_DLL"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"libeay32.dll", "ssleay32.dll"}));
}

// Each ADD_FAILURE is reached only if the save returns without throwing. An exception of another
// type is not caught here and fails the test through the framework.
TEST_F(AppResourcesSave, FailuresSayWhatWentWrong) {
    try {
        qv::resources::SaveToFile("RCDATA", "NOTHING_DLL", Path("nothing.dll"));
        ADD_FAILURE() << "no error for a missing resource";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Resource);
        EXPECT_EQ(error.message(), "Resource NOTHING_DLL not found");
    }
    const std::string inMissingFolder = Path("missing\\x.dll");
    try {
        qv::resources::SaveToFile("RCDATA", "SSLEAY32_DLL", inMissingFolder);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // message begins. What follows the prefix is left open.
        EXPECT_EQ(error.message().rfind("Cannot create file \"" + inMissingFolder + "\". ", 0), 0u)
            << error.message();
    }
    // Neither failed save may leave anything: no partial nothing.dll, and no "missing" folder made
    // along the way.
    EXPECT_TRUE(Entries().empty());
}

TEST(AppVersion, TheLabelShowsTheProjectsVersion) {
    const std::string record = qv::version::LoadVersionResource();
    const auto fixed = qv::version::QueryFixedFileInfo(record);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(qv::version::FileVersionText(*fixed), QV_PROJECT_VERSION);
    EXPECT_EQ(GetVersionInfoString(), QV_PROJECT_VERSION);
    // The short form is written out here, unlike the full version taken from the build, so a new
    // project version that changes it needs an edit on this line.
    EXPECT_EQ(ShortVersion(GetVersionInfoString()), "1.0.3");
}

// A text of the record's English block, read the way Explorer's file properties read it: from
// the file, through GetFileVersionInfoW.
std::string VersionField(const std::wstring& file, const std::wstring& name) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return "(no record)";
    // VerQueryValueW gives a pointer into this buffer, not a copy, so the buffer has to live until
    // the text has been copied out.
    std::string block(size, '\0');
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return "(unreadable)";
    void* value = nullptr;
    UINT length = 0;
    // Only this one block is asked; a field stored under another language key comes back as
    // "(missing)".
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length)) return "(missing)";
    // The length counts the terminating zero.
    const std::wstring text(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
    return qv::win::FromWide(text);
}

TEST(AppVersion, TheFilePropertiesNameTheProduct) {
    std::wstring self(MAX_PATH, L'\0');
    // A null module means the running test program, which carries the same resources. The call
    // returns the path's length without the closing zero, and the resize cuts the buffer to it, so
    // "C:\\t.exe" would leave 8 characters.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // The expected values do not depend on the test program's own file name: OriginalFilename has
    // to read "QVLauncher.exe" even though the record is read from the test.
    const struct {
        const wchar_t* name;
        std::string expected;
    } fields[] = {
        {L"CompanyName", QV_COMPANY_NAME},       {L"FileDescription", QV_FILE_DESCRIPTION},
        {L"FileVersion", QV_PROJECT_VERSION},    {L"InternalName", "QVLauncher"},
        {L"LegalCopyright", QV_LEGAL_COPYRIGHT}, {L"OriginalFilename", "QVLauncher.exe"},
        {L"ProductName", QV_PRODUCT_NAME},       {L"ProductVersion", QV_PROJECT_VERSION},
    };
    for (const auto& field : fields) {
        EXPECT_EQ(VersionField(self, field.name), field.expected) << qv::win::FromWide(field.name);
    }
}

}  // namespace
