// The patch writer and the patch apply as a command, for tests/bench/patch_bench.sh:
//   patch_tool make OLD NEW PATCH     writes the patch from OLD to NEW
//   patch_tool apply OLD PATCH NEW    applies it, checks the digest, writes NEW
// Each prints the seconds its own work took (files read and written left out).

#include "tools/qvpublish/patch_writer.h"
#include "update/patch_apply.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Read(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(in ? std::size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

bool Write(const char* path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The patch read from its file as the apply asks for it, as the launcher reads a download.
class PatchFile final : public qv::patch::PatchInput {
  public:
    explicit PatchFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ && ::fstat(fd_.get(), &info) == 0) size_ = std::uint64_t(info.st_size);
    }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        for (std::size_t done = 0; done < into.size();) {
            const ssize_t n =
                ::pread(fd_.get(), into.data() + done, into.size() - done, off_t(offset + done));
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }

  private:
    qv::UniqueFd fd_;
    std::uint64_t size_ = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: patch_tool make OLD NEW PATCH | apply OLD PATCH NEW\n");
        return 2;
    }
    const std::string command = argv[1];
    const Bytes old = Read(argv[2]);
    if (command == "make") {
        const Bytes newer = Read(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        const Bytes patch = qv::publish::MakePatch(old, newer);
        std::printf("%.3f\n", SecondsSince(start));
        return Write(argv[4], patch) ? 0 : 1;
    }
    if (command != "apply") return 2;
    // The launcher knows the old file's digest before it applies anything.
    const qv::Sha256Digest oldDigest = qv::publish::DigestOf(old);
    const auto start = std::chrono::steady_clock::now();
    PatchFile input(argv[3]);
    const qv::patch::PatchResult result = qv::patch::ApplyPatch(old, oldDigest, input);
    if (result.error != qv::patch::PatchError::None ||
        qv::publish::DigestOf(result.bytes) != result.header.newSha256) {
        std::fprintf(stderr, "patch_tool: %s\n", qv::patch::PatchErrorName(result.error));
        return 1;
    }
    std::printf("%.3f\n", SecondsSince(start));
    return Write(argv[4], result.bytes) ? 0 : 1;
}
