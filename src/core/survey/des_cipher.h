#pragma once
// DES (FIPS 46) for the one enciphered field of the directional probe's real-time record in its
// alternative data format: one block, electronic codebook, no chaining and no padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class DesCipher {
public:
    static constexpr std::size_t kBlockSize = 8;

    DesCipher() = default;

    // Builds the 16 subkeys from the key text's first 8 bytes, each byte most significant bit
    // first; a shorter text is padded with zero bytes (never read past its end). The lowest bit
    // of each byte is parity and drops out in PC-1, and bytes after the 8th take no part.
    void SetKey(std::string_view keyText);

    // Decrypts one 8-byte block with the current subkeys and keeps the result.
    void DecryptBlock(const uint8_t* block8);

    // Encrypts one block under the current subkeys; the inverse of DecryptBlock (the probe's side,
    // kept for reference checks).
    void EncryptBlock(const uint8_t* block8);

    // The last result: 8 bytes followed by one 0 byte.
    const std::array<uint8_t, kBlockSize + 1>& Result() const { return m_result; }

private:
    void Crypt(const uint8_t* block8, bool decrypt);

    std::array<uint64_t, 16> m_subkeys{};  // 48 bits each, in the low bits
    std::array<uint8_t, kBlockSize + 1> m_result{};
};
