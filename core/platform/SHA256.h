#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace nivlet {

using Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 over OpenSSL.
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    Digest finish();

    static Digest of(std::string_view data);
    static Digest of(const Bytes& data) { return of(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())); }

private:
    struct Context;
    Context* context_;
};

// Lower-case hexadecimal, two characters a byte.
std::string hexPairs(const std::uint8_t* data, std::size_t size);
inline std::string hexPairs(const Digest& digest) { return hexPairs(digest.data(), digest.size()); }

}  // namespace nivlet
