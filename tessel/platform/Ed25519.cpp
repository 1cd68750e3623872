/*
 * Checks an Ed25519 signature with OpenSSL after decoding the key and signature from base64.
 * decodeBase64 trims surrounding blanks, rejects any character outside the standard alphabet and
 * more than two trailing "=", decodes with EVP_DecodeBlock and then drops the bytes the padding
 * produced. ed25519Verify requires exactly 32 key bytes and 64 signature bytes before it builds an
 * OpenSSL key and verifies the whole message in one call.
 */
#include "Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Strips spaces, tabs, CR and LF from both ends; an all-blank input gives an empty view.
std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\r\n";
    std::size_t a = s.find_first_not_of(blanks);
    if (a == std::string_view::npos)
        return {};
    std::size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

}  // namespace

bool decodeBase64(std::string_view text, std::string& out) {
    text = trimmed(text);
    // EVP_DecodeBlock works on whole groups of four characters, so any other length is refused
    // here.
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Only the alphabet, with at most two "=" at the end: OpenSSL would pass over blanks inside
    // and take a "-" as the end, and the padding below would then be counted wrong.
    const std::size_t padding = text.size() - (text.find_last_not_of('=') + 1);
    // Trailing "=" count: for "QUI=" the last non-"=" is at index 2, so padding is 4 - 3 = 1; for
    // "====" find_last_not_of gives npos, npos + 1 wraps to 0, padding is 4 and the text is
    // refused.
    if (padding > 2)
        return false;
    // Only the trailing "=" run is skipped, so an "=" in the middle fails this check.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    // Three bytes per four characters before the padding is taken off, e.g. 44 characters give
    // room for 33 bytes.
    std::string buffer(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buffer.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t length = static_cast<std::size_t>(n);
    // A 32-byte key is 44 characters ending in one "=": EVP_DecodeBlock returns 33 and this step
    // brings it to 32. A 64-byte signature is 88 characters ending in "==": 66 becomes 64 after
    // both steps.
    if (text.back() == '=')
        --length;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --length;
    buffer.resize(length);
    out = std::move(buffer);
    return true;
}

bool ed25519Verify(std::string_view message, std::string_view signatureBase64, std::string_view publicKeyBase64) {
    std::string key, signature;
    // A text that decodes but to the wrong length is refused before OpenSSL sees it.
    if (!decodeBase64(publicKeyBase64, key) || key.size() != 32)
        return false;
    if (!decodeBase64(signatureBase64, signature) || signature.size() != 64)
        return false;
    // The unique_ptr frees the key on every return path below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()),
        EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is given because Ed25519 works on the whole message, which is why the one-shot
    // EVP_DigestVerify is used instead of update and final calls.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only a result of 1 means valid; 0 for a wrong signature and negative error codes both give
    // false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}
