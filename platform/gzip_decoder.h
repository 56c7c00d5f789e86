#pragma once
// Undoes a gzip content encoding piece by piece as the bytes arrive, so that a compressed
// download never has to be held whole. A stream that is damaged, cut short or followed by
// anything is a failed transfer, never a file.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qv::https {

/// Why a transfer whose gzip stream could not be read was stopped.
std::string DamagedGzipMessage();

class GzipDecoder {
  public:
    /// Receives each piece of the decoded bytes; may throw to stop the decoding.
    using Output = std::function<void(const char* data, std::size_t size)>;

    GzipDecoder();
    ~GzipDecoder();
    GzipDecoder(GzipDecoder&&) noexcept;
    GzipDecoder& operator=(GzipDecoder&&) noexcept;
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    /// Decodes the next encoded bytes, handing what they give to `output` in pieces of at most
    /// 64 KiB. Throws qv::Exception (kind Transfer) for a damaged stream or for bytes after
    /// its end.
    void Feed(const char* data, std::size_t size, const Output& output);
    /// Throws qv::Exception (kind Transfer) unless the stream has come to its end.
    void Finish() const;

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ended_ = false;
};

}  // namespace qv::https
