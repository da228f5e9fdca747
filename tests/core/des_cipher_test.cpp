#include "core/survey/des_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using Block = std::array<uint8_t, 8>;

Block FromHex(const std::string& hex) {
    Block out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return out;
}

Block KeyBytes(const std::string& hex) { return FromHex(hex); }

Block ResultBlock(const DesCipher& des) {
    Block out{};
    std::copy_n(des.Result().begin(), out.size(), out.begin());
    return out;
}

struct KnownAnswer {
    const char* key;
    const char* cipher;
    const char* plain;
};

// Published FIPS 46 answers: the worked example of the standard's textbook walk-through, the
// "Now is t" block, and the first variable-plaintext entry of the validation tables.
constexpr KnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "85E813540F0AB405", "0123456789ABCDEF"},
    {"0123456789ABCDEF", "3FA40E8A984D4815", "4E6F772069732074"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
};

TEST(DesCipher, PublishedAnswersDecryptAndEncrypt) {
    for (const KnownAnswer& row : kKnownAnswers) {
        SCOPED_TRACE(row.key);
        const Block key = KeyBytes(row.key);
        const std::string keyText(key.begin(), key.end());
        DesCipher des;
        des.SetKey(keyText);

        des.DecryptBlock(FromHex(row.cipher).data());
        EXPECT_EQ(ResultBlock(des), FromHex(row.plain));
        EXPECT_EQ(des.Result()[8], 0);

        des.EncryptBlock(FromHex(row.plain).data());
        EXPECT_EQ(ResultBlock(des), FromHex(row.cipher));
    }
}

// The probe's enciphered gamma counts: 10 00 20 00 are average 16 and up 32.
TEST(DesCipher, ProbeGammaBlockUnderTheKeySetting) {
    const Block cipher = {0xB1, 0x04, 0x3F, 0xD6, 0x9A, 0x17, 0x1D, 0x09};
    const Block plain = {0x10, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The 9th and 10th characters take no part; 'v' and 'w' differ only in the parity bit.
    for (const char* key : {"80417qmvzt", "80417qmvAB", "80417qmwzt", "80417qmv"}) {
        SCOPED_TRACE(key);
        DesCipher des;
        des.SetKey(key);
        des.DecryptBlock(cipher.data());
        EXPECT_EQ(ResultBlock(des), plain);
        EXPECT_EQ(des.Result()[8], 0);
    }
    DesCipher other;
    other.SetKey("80417qmxzt");
    other.DecryptBlock(cipher.data());
    EXPECT_NE(ResultBlock(other), plain);
}

TEST(DesCipher, StartsClearedAndKeepsOnlyTheLastResult) {
    DesCipher des;
    for (uint8_t byte : des.Result()) EXPECT_EQ(byte, 0);

    des.SetKey("80417qmvzt");
    const Block first = {1, 2, 3, 4, 5, 6, 7, 8};
    des.EncryptBlock(first.data());
    const Block cipher = ResultBlock(des);
    des.DecryptBlock(cipher.data());
    EXPECT_EQ(ResultBlock(des), first);
}

// A short key setting is padded with zero bytes and never read past its end: the key sits in a
// buffer of exactly its length so AddressSanitizer sees any overread.
TEST(DesCipher, ShortKeyIsPaddedWithZeroBytes) {
    const std::string shortKey = "80417";
    auto exact = std::make_unique<char[]>(shortKey.size());
    std::copy(shortKey.begin(), shortKey.end(), exact.get());

    DesCipher padded;
    padded.SetKey(std::string_view(exact.get(), shortKey.size()));
    DesCipher explicitZeros;
    explicitZeros.SetKey(std::string_view("80417\0\0\0", 8));

    const Block block = {0xB1, 0x04, 0x3F, 0xD6, 0x9A, 0x17, 0x1D, 0x09};
    padded.DecryptBlock(block.data());
    explicitZeros.DecryptBlock(block.data());
    EXPECT_EQ(ResultBlock(padded), ResultBlock(explicitZeros));

    DesCipher empty;
    empty.SetKey("");
    DesCipher zeroKey;
    zeroKey.SetKey(std::string_view("\0\0\0\0\0\0\0\0", 8));
    empty.DecryptBlock(block.data());
    zeroKey.DecryptBlock(block.data());
    EXPECT_EQ(ResultBlock(empty), ResultBlock(zeroKey));
}

}  // namespace
