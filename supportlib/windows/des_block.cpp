// The one place that calls OpenSSL's deprecated DES routines.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "supportlib/windows/des_block.h"

#include <openssl/des.h>

#include <cstring>

namespace nb::supportlib {

void DesEncryptBlock(const uint8_t key[8], uint8_t block[8]) {
  DES_cblock key_block;
  std::memcpy(key_block, key, 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);
  DES_cblock in;
  DES_cblock out;
  std::memcpy(in, block, 8);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  std::memcpy(block, out, 8);
}

}  // namespace nb::supportlib
