// AES-256, CBC and SHA-256 against the published vectors, the two AES paths
// against each other, and XXH64 against the checksums zstd writes.
#include <gtest/gtest.h>
#include <zstd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/Sha256.h"
#include "Vurne/Archive/Xxh64.h"

using namespace Vurne;

namespace {

// Takes two digits per step, so "00ff" becomes the two bytes 0x00 and 0xFF. The bound i + 1 < size
// gives an empty vector for empty text and drops a lone last digit.
std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The braces append two characters at once, high half first: 0x8e gives "8" and then "e", the
    // same order in which hex() reads them.
    for (size_t i = 0; i < size; ++i) text += {digits[data[i] >> 4], digits[data[i] & 15]};
    return text;
}

// Runs the test body once per AES path that this processor has.
class AesPaths : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp before the switch is saved or changed. TearDown still runs
        // after a skip and stores the initial false of m_saved, which selects the table path.
        if (GetParam() && !cpuReportsAesInstructions())
            GTEST_SKIP() << "no AES instructions on this processor";
        m_saved = useAesInstructions.load();
        // The switch is shared by the whole process, so it has to be put back in TearDown or the
        // choice would leak into later tests.
        useAesInstructions = GetParam();
    }
    void TearDown() override { useAesInstructions = m_saved; }

private:
    bool m_saved = false;
};

// The generator turns the parameter into the last part of the test name, so a failure shows which
// path it came from.
INSTANTIATE_TEST_SUITE_P(Both, AesPaths, testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("Hardware") : std::string("Table");
});

// FIPS-197 appendix C.3.
const std::string kFipsKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kFipsPlain = "00112233445566778899aabbccddeeff";
const std::string kFipsCipher = "8ea2b7ca516745bfeafc49904b496089";

// SP 800-38A F.2.5 and F.2.6 (CBC-AES256).
const std::string kCbcKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string kCbcIv = "000102030405060708090a0b0c0d0e0f";
const std::string kCbcPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string kCbcCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

}  // namespace

TEST_P(AesPaths, SingleBlockMatchesFips197)
{
    // The expected return value 14 is the number of AES rounds for a 256-bit key.
    const auto key = hex(kFipsKey);
    const auto plain = hex(kFipsPlain);
    uint8_t out[16];
    // The two branches call their path's block functions directly, so here the parameter picks the
    // functions and the shared switch plays no part.
    if (GetParam()) {
        SAesNiSchedule decrypt, encrypt;
        EXPECT_EQ(aesNiDecryptKeySchedule(decrypt, key.data()), 14);
        aesNiDecryptBlock(decrypt, hex(kFipsCipher).data(), out);
        EXPECT_EQ(toHex(out, 16), kFipsPlain);
        aesNiExpandKey256(key.data(), encrypt);
        aesNiEncryptBlock(encrypt, plain.data(), out);
        EXPECT_EQ(toHex(out, 16), kFipsCipher);
    } else {
        // Fourteen rounds need 15 round keys of four 32-bit words each, which makes 60 words.
        uint32_t words[60];
        EXPECT_EQ(aesSetDecryptKey256(words, key.data()), 14);
        aesDecryptBlock(words, 14, hex(kFipsCipher).data(), out);
        EXPECT_EQ(toHex(out, 16), kFipsPlain);
        // The same array is filled again, now with the encryption schedule. Decryption has to be
        // finished by this point because its schedule is overwritten.
        EXPECT_EQ(aesSetEncryptKey256(words, key.data()), 14);
        aesEncryptBlock(words, 14, plain.data(), out);
        EXPECT_EQ(toHex(out, 16), kFipsCipher);
    }
}

TEST_P(AesPaths, CbcMatchesSp80038a)
{
    const auto key = hex(kCbcKey);
    const auto iv = hex(kCbcIv);
    auto data = hex(kCbcCipher);
    // Works in place, so the plain text of this step is the input of the encryption below. The IV
    // is const and therefore the same for both directions.
    aesCbcDecrypt(key.data(), iv.data(), data.data(), data.size());
    EXPECT_EQ(toHex(data.data(), data.size()), kCbcPlain);
    aesCbcEncrypt(key.data(), iv.data(), data.data(), data.size());
    EXPECT_EQ(toHex(data.data(), data.size()), kCbcCipher);
}

TEST_P(AesPaths, CbcLeavesTheTailAfterWholeUnits)
{
    const auto key = hex(kCbcKey);
    const auto iv = hex(kCbcIv);
    // 40 bytes: two units deciphered, the last 8 bytes left as they are.
    auto data = hex(kCbcCipher.substr(0, 64) + "0102030405060708");
    // 40 / 16 gives two whole units, or 32 bytes, which are 64 hexadecimal digits; the remaining 8
    // bytes must come back unchanged.
    aesCbcDecrypt(key.data(), iv.data(), data.data(), data.size());
    EXPECT_EQ(toHex(data.data(), data.size()), kCbcPlain.substr(0, 64) + "0102030405060708");
}

TEST(AesCbc, HardwarePathMatchesTablePathAtEveryLength)
{
    if (!cpuReportsAesInstructions()) GTEST_SKIP() << "no AES instructions on this processor";
    const bool saved = useAesInstructions.load();
    // A fixed seed makes a failing length fail again with the same key and data.
    std::mt19937 random(7);
    uint8_t key[32], iv[16];
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : iv) b = static_cast<uint8_t>(random());
    // Lengths around the hardware path's eight-unit stride and its tail.
    for (size_t length = 0; length <= 16 * 20 + 15; length += 7) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::vector<uint8_t> data(length);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        // Both copies start from the same bytes, and the original stays untouched for the round
        // trip check below.
        auto table = data, hardware = data;
        useAesInstructions = false;
        aesCbcDecrypt(key, iv, table.data(), table.size());
        useAesInstructions = true;
        aesCbcDecrypt(key, iv, hardware.data(), hardware.size());
        EXPECT_EQ(table, hardware);
        // Encrypting the deciphered copy must give the input back, tail included. This runs on the
        // hardware path, since the switch is still true.
        aesCbcEncrypt(key, iv, hardware.data(), hardware.size());
        EXPECT_EQ(hardware, data);
    }
    // The loop uses EXPECT, which does not leave the function, so a mismatch cannot skip this
    // restore.
    useAesInstructions = saved;
}

// FIPS 180-4 examples (and the long one of its predecessor).
TEST(Sha256, MatchesPublishedDigests)
{
    struct SCase {
        const char* name;
        std::string message;
        const char* digest;
    };
    const SCase cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a second final block.
        {"two_final_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896_bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"million_a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t digest[32];
        sha256(c.message.data(), c.message.size(), digest);
        EXPECT_EQ(toHex(digest, 32), c.digest);
        // Fed in uneven pieces, the digest is the same.
        SSha256Context context;
        sha256Start(context);
        // The piece sizes run 1, 4, 13, 40, 24, 73, 26 and so on. The + 1 keeps them above zero so
        // the loop moves on, and the remainder keeps them at 97 or less, so pieces fall both below
        // and above the 64-byte SHA-256 block. The last one is clipped to what is left, and the
        // empty message gets no update at all.
        for (size_t at = 0, piece = 1; at < c.message.size(); at += piece, piece = piece * 3 % 97 + 1)
            sha256Update(context, c.message.data() + at, std::min(piece, c.message.size() - at));
        sha256Final(context, digest);
        EXPECT_EQ(toHex(digest, 32), c.digest);
    }
}

// A zstd frame with a checksum ends with the low 32 bits of the XXH64 (seed
// 0) of its contents: every length around the 32-byte stripes and the 8-
// and 4-byte tails is compared with it.
TEST(Xxh64, MatchesTheChecksumsOfZstdFrames)
{
    // The loop below starts at length 1, so the hash of no data is checked here against its known
    // value.
    EXPECT_EQ(xxh64("", 0), 0xEF46DB3751D8E999ull);
    std::mt19937 random(7);
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> compressor(ZSTD_createCCtx(), ZSTD_freeCCtx);
    // The parameter stays set on the context, so each ZSTD_compress2 call below writes the
    // checksum.
    ASSERT_EQ(ZSTD_isError(ZSTD_CCtx_setParameter(compressor.get(), ZSTD_c_checksumFlag, 1)), 0u);
    // Goes through every length from 1 to 70, then 107, 144, 181, 218, 255 and 292. The dense part
    // covers zero, one and two full stripes with each possible remainder.
    for (size_t length = 1; length <= 300; length += length < 70 ? 1 : 37) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> data(length);
        for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
        // ZSTD_compressBound gives room for the worst case, which matters because random bytes do
        // not shrink.
        std::vector<uint8_t> frame(ZSTD_compressBound(length));
        const size_t size = ZSTD_compress2(compressor.get(), frame.data(), frame.size(), data.data(), length);
        ASSERT_EQ(ZSTD_isError(size), 0u);
        // The checksum is stored with its lowest byte first. The top byte is widened to uint32_t
        // before the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed
        // int.
        const uint32_t stored =
            frame[size - 4] | frame[size - 3] << 8 | frame[size - 2] << 16 | uint32_t(frame[size - 1]) << 24;
        EXPECT_EQ(static_cast<uint32_t>(xxh64(data.data(), length)), stored);
    }
}
