/*
 * Compresses a file, or bytes held in memory, into gzip form with zlib. Both entry points feed the
 * same Deflater in pieces and close with an empty finishing call; it hands its output to a
 * callback, which either writes each piece to a descriptor or only adds up the sizes. One Deflater
 * serves one compression: after the finishing call it takes no more input.
 */
#include "tools/qvpublish/gzip_copy.h"

#include "platform/error.h"
#include "tools/qvpublish/staged_file.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qv::publish {
namespace {

// 65536 bytes, for the read buffer and the output buffer alike. Callers pass Add no more than this
// at once, so its uInt conversions lose nothing.
constexpr std::size_t kChunk = std::size_t(1) << 16;

// Owns a deflate stream for the length of one compression.
class Deflater {
  public:
    Deflater() {
        // 15 + 16: the largest window, with a gzip header and trailer instead of zlib's.
        if (deflateInit2(&z_, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception(ErrorKind::Format, "cannot start a gzip compression");
    }
    ~Deflater() { deflateEnd(&z_); }
    // A copy would share zlib's internal state, which deflateEnd must release just once.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// Compresses `in` (the last piece when `finish`), handing what comes out to `sink`.
    void Add(std::span<const std::uint8_t> in, bool finish,
             const std::function<void(std::span<const std::uint8_t>)>& sink) {
        z_.next_in = const_cast<Bytef*>(in.data());
        z_.avail_in = uInt(in.size());
        for (;;) {
            z_.next_out = out_.data();
            z_.avail_out = uInt(out_.size());
            const int status = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                throw Exception(ErrorKind::Format, "cannot gzip a published file");
            sink({out_.data(), out_.size() - z_.avail_out});
            // A full output buffer may mean that more is waiting inside zlib, so without finish
            // the loop ends only when the input is used up and room is left over. With finish,
            // only Z_STREAM_END tells that the gzip trailer is out.
            if (finish ? status == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0) return;
        }
    }

  private:
    z_stream z_{};
    std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(kChunk);
};

}  // namespace

std::uint64_t GzipCopy(int inFd, int outFd, const std::string& target) {
    if (::lseek(inFd, 0, SEEK_SET) != 0) throw OsError(errno, "cannot read " + target);
    Deflater deflater;
    std::uint64_t written = 0;
    const auto sink = [&](std::span<const std::uint8_t> piece) {
        WriteAll(outFd, {reinterpret_cast<const char*>(piece.data()), piece.size()}, target);
        written += piece.size();
    };
    std::vector<std::uint8_t> buffer(kChunk);
    for (;;) {
        const ssize_t n = ::read(inFd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read " + target);
        }
        // The read of 0 bytes at the end of the file doubles as the finishing call, so an empty
        // file still becomes a complete gzip member.
        deflater.Add({buffer.data(), std::size_t(n)}, n == 0, sink);
        if (n == 0) return written;
    }
}

std::uint64_t GzipSize(std::span<const std::uint8_t> bytes) {
    Deflater deflater;
    std::uint64_t size = 0;
    const auto count = [&](std::span<const std::uint8_t> piece) { size += piece.size(); };
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
        deflater.Add(bytes.subspan(at, std::min(kChunk, bytes.size() - at)), false, count);
    deflater.Add({}, true, count);
    return size;
}

}  // namespace qv::publish
