#include "lorawan-phy/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <climits>

#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

struct Algorithms {
  EVP_MAC* cmac = nullptr;
  EVP_CIPHER* aes = nullptr;
};

// Fetched on first use, and kept for the whole process: a first fetch makes OpenSSL build its
// tables of every algorithm of that kind, which a program that never runs AES should not pay for at
// start-up. A failed fetch leaves a null algorithm: the calls then fail with ErrorCode::kCrypto.
const Algorithms& Fetched() {
  static const Algorithms fetched{.cmac = EVP_MAC_fetch(nullptr, "CMAC", nullptr),
                                  .aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr)};
  return fetched;
}

// The contexts of one thread, made on its first call and freed when it ends. A cipher context keeps
// its cipher after its first initialisation, so later ones only load a key: naming the cipher again
// would make OpenSSL free and rebuild the context. Encryption and decryption have a context each:
// decryption needs padding off (else it holds back the last block), and padding off makes every
// initialisation of a context slower, which the frequent encryption should not pay.
struct CipherSlot {
  EVP_CIPHER_CTX* ctx = nullptr;
  bool cipher_set = false;
};

struct ThreadContexts {
  EVP_MAC_CTX* mac = nullptr;
  CipherSlot encrypt;
  CipherSlot decrypt;

  ThreadContexts() = default;
  ThreadContexts(const ThreadContexts&) = delete;
  ThreadContexts& operator=(const ThreadContexts&) = delete;
  ~ThreadContexts() {
    EVP_MAC_CTX_free(mac);
    EVP_CIPHER_CTX_free(encrypt.ctx);
    EVP_CIPHER_CTX_free(decrypt.ctx);
  }
};

thread_local ThreadContexts t_contexts;

EVP_MAC_CTX* MacContext() {
  if (t_contexts.mac != nullptr) return t_contexts.mac;
  const Algorithms& a = Fetched();
  if (a.cmac == nullptr) return nullptr;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(a.cmac);
  if (ctx == nullptr) return nullptr;
  char cipher_name[] = "AES-128-CBC";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher_name, 0),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_MAC_CTX_set_params(ctx, params) != 1) {
    EVP_MAC_CTX_free(ctx);
    return nullptr;
  }
  t_contexts.mac = ctx;
  return ctx;
}

// The thread's context for encryption or decryption, keyed.
EVP_CIPHER_CTX* CipherContext(const core::AES128Key& key, bool encrypt) {
  const Algorithms& a = Fetched();
  if (a.aes == nullptr) return nullptr;
  CipherSlot& slot = encrypt ? t_contexts.encrypt : t_contexts.decrypt;
  if (slot.ctx == nullptr) {
    slot.ctx = EVP_CIPHER_CTX_new();
    if (slot.ctx == nullptr) return nullptr;
  }
  const EVP_CIPHER* cipher = slot.cipher_set ? nullptr : a.aes;
  const int ok = encrypt ? EVP_EncryptInit_ex2(slot.ctx, cipher, key.data(), nullptr, nullptr)
                         : EVP_DecryptInit_ex2(slot.ctx, cipher, key.data(), nullptr, nullptr);
  if (ok != 1) return nullptr;
  if (!slot.cipher_set) {
    if (!encrypt && EVP_CIPHER_CTX_set_padding(slot.ctx, 0) != 1) return nullptr;
    slot.cipher_set = true;
  }
  return slot.ctx;
}

Error RunBlocks(const core::AES128Key& key,
                std::span<const std::uint8_t> in,
                std::span<std::uint8_t> out,
                bool encrypt) {
  if (in.size() != out.size() || in.size() % 16 != 0) {
    Panic("lorawan-phy: AES blocks of unequal or partial size");
  }
  if (in.empty()) return Error();
  if (in.size() > INT_MAX) return Err(ErrorCode::kCrypto);
  EVP_CIPHER_CTX* ctx = CipherContext(key, encrypt);
  if (ctx == nullptr) return Err(ErrorCode::kCrypto);
  int written = 0;
  const int ok =
      encrypt
          ? EVP_EncryptUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size()))
          : EVP_DecryptUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size()));
  if (ok != 1 || static_cast<std::size_t>(written) != in.size()) return Err(ErrorCode::kCrypto);
  return Error();
}

// The AES-CMAC of the parts taken as one message into `out`; false when OpenSSL fails.
bool RunCMAC(const core::AES128Key& key,
             std::span<const std::span<const std::uint8_t>> parts,
             Block& out) {
  EVP_MAC_CTX* ctx = MacContext();
  if (ctx == nullptr || EVP_MAC_init(ctx, key.data(), key.kLength, nullptr) != 1) return false;
  for (const auto& part : parts) {
    if (EVP_MAC_update(ctx, part.data(), part.size()) != 1) return false;
  }
  std::size_t length = 0;
  return EVP_MAC_final(ctx, out.data(), &length, out.size()) == 1 && length == out.size();
}

}  // namespace

Result<Block> AESCMAC(const core::AES128Key& key,
                      std::initializer_list<std::span<const std::uint8_t>> parts) {
  Block mac{};
  if (!RunCMAC(key, std::span(parts.begin(), parts.size()), mac)) return Err(ErrorCode::kCrypto);
  return mac;
}

Error AESEncryptBlocks(const core::AES128Key& key,
                       std::span<const std::uint8_t> in,
                       std::span<std::uint8_t> out) {
  return RunBlocks(key, in, out, true);
}

Error AESDecryptBlocks(const core::AES128Key& key,
                       std::span<const std::uint8_t> in,
                       std::span<std::uint8_t> out) {
  return RunBlocks(key, in, out, false);
}

namespace internal {

bool CMAC(const core::AES128Key& key, std::span<const std::uint8_t> data, Block& out) {
  return RunCMAC(key, std::span(&data, 1), out);
}

}  // namespace internal

}  // namespace trevalon::phy
