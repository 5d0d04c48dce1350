// A DER certificate read by its outline only: the fields that a certificate's structure holds, and
// the hash of its subject name, without decoding names, key or extensions the way a whole read
// does (which costs OpenSSL some 200,000 instructions a certificate).
#pragma once

#include <optional>
#include <string_view>

namespace trevalon::tlsconfig {

// OpenSSL's hash of the subject name of a DER certificate (what X509_NAME_hash_ex gives for it,
// the name by which a chain looks its issuers up), found from the certificate's outline: one
// SEQUENCE of the signed part, the signature's algorithm and the signature, nothing after it, the
// signed part holding a serial number, an algorithm, the issuer's and the subject's names, a
// validity and a key. None when the outline is not that, or when the subject is not a plain name:
// one attribute to each of its parts, each a string type that OpenSSL folds into its canonical
// form, holding ASCII only, or a UTF8String of well-formed UTF-8. A certificate with such an
// outline may still be one that OpenSSL does not read whole.
std::optional<unsigned long> OutlineSubjectHash(std::string_view der);

}  // namespace trevalon::tlsconfig
