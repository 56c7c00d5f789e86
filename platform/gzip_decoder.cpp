#include "platform/gzip_decoder.h"

#include "platform/error.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace qv::https {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
// windowBits 15 with 16 added: a gzip wrapper and nothing else (no bare zlib or deflate).
constexpr int kGzipWindow = 15 + 16;

Exception Damaged() {
    return Exception(ErrorKind::Transfer, DamagedGzipMessage());
}

}  // namespace

std::string DamagedGzipMessage() {
    return "The server's compressed answer is damaged; the transfer was stopped.";
}

// z_stream points into itself once initialised, so it lives behind a pointer and never moves.
struct GzipDecoder::Stream {
    z_stream z{};
    Stream() {
        if (inflateInit2(&z, kGzipWindow) != Z_OK) {
            throw Exception(ErrorKind::Transfer, "Not enough memory for the transfer.");
        }
    }
    ~Stream() { inflateEnd(&z); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

GzipDecoder::GzipDecoder() : stream_(std::make_unique<Stream>()) {}
GzipDecoder::~GzipDecoder() = default;
GzipDecoder::GzipDecoder(GzipDecoder&&) noexcept = default;
GzipDecoder& GzipDecoder::operator=(GzipDecoder&&) noexcept = default;

void GzipDecoder::Feed(const char* data, std::size_t size, const Output& output) {
    z_stream& z = stream_->z;
    std::array<unsigned char, kPiece> out{};
    while (size > 0) {
        // Anything after the end would be bytes no listing vouches for.
        if (ended_) throw Damaged();
        const std::size_t step = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(step);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) throw Damaged();
            const std::size_t made = out.size() - z.avail_out;
            // Each piece goes on before the next is made: a bomb is stopped by the output's
            // bound after one piece, not after it has filled memory.
            if (made > 0) output(reinterpret_cast<const char*>(out.data()), made);
            if (result == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (result == Z_BUF_ERROR && made == 0) break;
        } while (z.avail_in > 0 || z.avail_out == 0);
        const std::size_t used = step - z.avail_in;
        if (used == 0 && !ended_) throw Damaged();
        data += used;
        size -= used;
        if (ended_ && size > 0) throw Damaged();
    }
}

void GzipDecoder::Finish() const {
    if (!ended_) throw Damaged();
}

}  // namespace qv::https
