// Single-block DES encryption (FIPS 46-2) through OpenSSL's libcrypto. OpenSSL 3 marks its DES
// routines deprecated; their use stays confined to des_block.cpp.
#pragma once

#include <cstdint>

namespace nb::supportlib {

// Encrypts one 8-byte block in place under an 8-byte key (parity bits ignored, weak keys accepted).
void DesEncryptBlock(const uint8_t key[8], uint8_t block[8]);

}  // namespace nb::supportlib
