// Checks of the registered API messages against libprotobuf, their independent peer: each field
// table against its schema's descriptor, encodings both ways through DynamicMessage, the truncation
// sweep and the state after a failed decoding. Used from GoogleTest tests; failures are reported
// as test failures.
//
// Differences that are intended and therefore not checked (the cross-check avoids them):
// - an identifier or key of the wrong length is rejected; libprotobuf takes any bytes;
// - an identifier without presence is always written, also all zero; libprotobuf leaves empty bytes
// out;
// - an embedded message without presence is always written, also empty; libprotobuf leaves it out
//   when it is not set;
// - a float of negative zero is left out; libprotobuf writes it;
// - fields the message does not define are dropped; libprotobuf keeps them;
// - texts are taken as they come; libprotobuf rejects invalid UTF-8 in proto3 strings;
// - list elements and choice members are never absent.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "api/wire/registry.h"

namespace trevalon::api::wire::conformance {

struct PackageOptions {
  // The messages of the package's files that are not built yet ("handler.Status").
  std::span<const std::string_view> not_yet_built{};
  int samples = 50;
};

// Every check on every registered message type whose full name starts with `prefix` ("lorawan."),
// and that every message of the registered files of that package is registered (but those not
// built yet). The package's start-up must have run.
void CheckPackage(std::string_view prefix, const PackageOptions& options = {});

// Every message of the registered files of the package `prefix` is registered, except the ones
// listed, which must not be.
void CheckFilesFullyRegistered(std::string_view prefix,
                               std::span<const std::string_view> not_yet_built);

// The single checks, for one registered type.
// The type's descriptor is its registered file's and its index path leads to the type's own
// message there.
void CheckDescriptorResolves(const MessageType& type);
void CheckTableMatchesDescriptor(const MessageType& type);
void CheckAgainstLibprotobuf(const MessageType& type, int samples);
// Every proper prefix of `encoding` (a valid encoding of `type`) that does not end between two
// top-level fields fails with "unexpected EOF" and leaves the message as the fields before it made
// it.
void CheckTruncations(const MessageType& type, std::span<const std::uint8_t> encoding);

// Mutated sample encodings (flipped bits, cut or inserted bytes) never make decoding read or write
// out of bounds (run under the sanitizers), and whatever state a decoding leaves, success or not,
// encodes, and that encoding decodes to a message that encodes to the same bytes again.
void CheckMutations(const MessageType& type, int samples);

// A valid encoding of `type`, written by libprotobuf from random field values (seeded).
std::vector<std::uint8_t> SampleEncoding(const MessageType& type, unsigned seed);

// Every registered compressed descriptor decompresses and loads into a descriptor pool under its
// file name.
void CheckRegisteredFilesLoad();

// The package `prefix` registered exactly the messages of its registered files, in the order of
// the schemas: file by file as the files were registered, each file's messages in the order they
// are declared, a nested message right after the message it is declared in. Map entries have no
// registration of their own. Checked against the schemas, so a new message needs no change here.
void CheckRegisteredInSchemaOrder(std::string_view prefix);

}  // namespace trevalon::api::wire::conformance
