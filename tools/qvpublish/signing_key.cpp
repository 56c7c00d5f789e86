/*
 * Holds an Ed25519 private key in OpenSSL's form: makes one and stores it as an owner-only PEM
 * file, loads it again, signs messages and verifies signatures as base64 text. Generate and Load
 * both end with a key of that one kind, which the fixed 32-byte and 64-byte buffers in the other
 * methods rely on. OpenSSL failures become exceptions through OpenSslError.
 */
#include "tools/qvpublish/signing_key.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::publish {
namespace {

Exception OpenSslError(const std::string& what) {
    char reason[256] = "unknown reason";
    // Takes the oldest queued error, usually the root cause, and then drops the rest so that they
    // cannot appear as the reason for a later failure.
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    return Exception(ErrorKind::Format, what + ": " + reason);
}

// A key protected by a passphrase would make OpenSSL ask on the terminal; refuse instead.
int NoPassphrase(char*, int, int, void*) {
    // A negative result tells OpenSSL that no passphrase was obtained, so the read fails and Load
    // reports it.
    return -1;
}

std::string ReadSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) throw OsError(errno, "cannot open the key file " + path);
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read the key file " + path);
        }
        // The size is tested after each piece, so a huge or endless file is given up soon after 64
        // KiB. The limit also keeps Load's cast of the size to int in range.
        content.append(buffer, std::size_t(n));
        // A PEM key is a few hundred bytes; anything large is not one.
        if (content.size() > 65536) throw Exception(ErrorKind::Format, path + " is not a key file");
    }
    return content;
}

}  // namespace

std::string Base64(std::span<const unsigned char> bytes) {
    // Each started group of three bytes gives four characters, and EVP_EncodeBlock adds a
    // terminating NUL, hence the extra one. For 32 bytes that is 4 * 11 + 1 = 45, cut to 44 below.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

SigningKey SigningKey::Generate(const std::string& path) {
    EvpPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw OpenSslError("cannot make an Ed25519 key");
    Bio pem(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the PEM is unencrypted, the only form Load accepts.
    if (!pem || PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1) {
        throw OpenSslError("cannot write the private key");
    }
    char* data = nullptr;
    // `data` points into the BIO's own memory, so `pem` must stay alive until the write loop is
    // done.
    const long size = BIO_get_mem_data(pem.get(), &data);

    // O_EXCL with O_NOFOLLOW: neither an existing file nor a planted link is ever written.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // This throw stays outside the try block: if the file already exists, the cleanup must not
    // delete somebody's key.
    if (!fd) throw OsError(errno, "cannot create the key file " + path);
    try {
        // The creation mode passed the umask; make sure it is exactly owner-only.
        if (::fchmod(fd.get(), 0600) != 0) throw OsError(errno, "cannot protect " + path);
        // A write may take only part of the data, so the loop goes on from where the last one
        // stopped.
        for (long done = 0; done < size;) {
            const ssize_t n = ::write(fd.get(), data + done, std::size_t(size - done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw OsError(errno, "cannot write the key file " + path);
            }
            done += n;
        }
        if (::fsync(fd.get()) != 0) throw OsError(errno, "cannot flush the key file " + path);
    } catch (...) {
        ::unlink(path.c_str());
        // The incomplete file is gone by now, so the same path can be tried again, and the first
        // error travels on unchanged.
        throw;
    }
    return SigningKey(std::move(key));
}

SigningKey SigningKey::Load(const std::string& path) {
    const std::string content = ReadSmallFile(path);
    // The BIO reads `content` in place without copying it; `content` is declared first and so
    // outlives it.
    Bio pem(BIO_new_mem_buf(content.data(), int(content.size())));
    if (!pem) throw OpenSslError("cannot read " + path);
    EvpPkey key(PEM_read_bio_PrivateKey(pem.get(), nullptr, NoPassphrase, nullptr));
    if (!key) {
        throw OpenSslError(path +
                           " is not an unencrypted PEM private key (make one with "
                           "\"qvpublish keygen\")");
    }
    // PEM can hold other kinds of key, such as RSA, which would parse without complaint up to
    // here.
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw Exception(ErrorKind::Format, path + " holds a key of another kind than Ed25519");
    return SigningKey(std::move(key));
}

std::string SigningKey::PublicKeyBase64() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    // `length` goes in as the buffer's size and comes back as the number of bytes written, so it
    // is checked as well as the result.
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != sizeof raw)
        throw OpenSslError("cannot read the public key");
    return Base64(raw);
}

// Hands out the secret itself: an Ed25519 raw private key is the seed from which the whole key
// pair can be rebuilt.
KeySeed SigningKey::Seed() const {
    KeySeed seed{};
    std::size_t length = seed.size();
    if (EVP_PKEY_get_raw_private_key(key_.get(), seed.data(), &length) != 1 ||
        length != seed.size()) {
        throw OpenSslError("cannot read the private key");
    }
    return seed;
}

std::string SigningKey::SignBase64(std::string_view message) const {
    EvpMdCtx ctx(EVP_MD_CTX_new());
    // The digest is left null because Ed25519 does its own hashing. It also needs the whole
    // message in one call, hence EVP_DigestSign without update steps.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1)
        throw OpenSslError("cannot start signing");
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != sizeof signature) {
        throw OpenSslError("cannot sign the listing");
    }
    return Base64(signature);
}

bool SigningKey::Verifies(std::string_view message, std::string_view signatureBase64) const {
    // Standard base64 of exactly 64 bytes is 88 characters ending in "==".
    if (signatureBase64.size() != 88) return false;
    // EVP_DecodeBlock counts padding as data: 88 characters give 88 / 4 * 3 = 66 bytes, of which
    // the last two stand for "==" and are ignored.
    unsigned char decoded[66];
    // Encoding the 64 bytes again and comparing refuses any other spelling of the same signature,
    // such as stray bits before the padding.
    if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(signatureBase64.data()),
                        int(signatureBase64.size())) != 66 ||
        Base64({decoded, 64}) != signatureBase64) {
        return false;
    }
    EvpMdCtx ctx(EVP_MD_CTX_new());
    const bool verifies =
        ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), decoded, 64,
                         reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    // A failed check leaves entries in OpenSSL's error queue, which would otherwise turn up as the
    // reason in a later OpenSslError.
    ERR_clear_error();
    return verifies;
}

}  // namespace qv::publish
