// Ed25519 signature check (OpenSSL libcrypto) with keys and signatures written in base64.
#pragma once

#include <string>
#include <string_view>

// True when signatureBase64 (64 bytes once decoded; blanks and line ends around it ignored)
// is a valid signature of message under publicKeyBase64 (32 bytes once decoded).
bool ed25519Verify(std::string_view message, std::string_view signatureBase64, std::string_view publicKeyBase64);

// Base64 without line breaks; nothing when the text is not base64.
bool decodeBase64(std::string_view text, std::string& out);
