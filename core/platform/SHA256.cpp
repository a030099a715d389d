#include "platform/SHA256.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace nivlet {

struct SHA256::Context {
    EVP_MD_CTX* md;
};

SHA256::SHA256() : context_(new Context{EVP_MD_CTX_new()}) {
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->md);
        delete context_;
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

SHA256::~SHA256() {
    EVP_MD_CTX_free(context_->md);
    delete context_;
}

void SHA256::update(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(context_->md, data, size);
}

Digest SHA256::finish() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest.data(), &length);
    return digest;
}

Digest SHA256::of(std::string_view data) {
    SHA256 hash;
    hash.update(data);
    return hash.finish();
}

std::string hexPairs(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

}  // namespace nivlet
