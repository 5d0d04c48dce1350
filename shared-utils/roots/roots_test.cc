/*
 * Checks that the built-in bundle is clean PEM text and that the pool parsed from it loses no
 * certificate.
 */
#include "shared-utils/roots/roots.h"

#include <gtest/gtest.h>

#include <string_view>

#include "shared-utils/roots/bundle.h"
#include "shared-utils/tlsconfig/pem.h"

namespace trevalon::roots {
namespace {

TEST(Roots, BundleHoldsCertificateBlocksOnly) {
  ASSERT_GT(kBundleCertificateCount, 0u);
  std::string text = BundlePEM();
  std::string_view rest = text;
  std::size_t blocks = 0;
  while (auto block = tlsconfig::NextPemBlock(rest)) {
    EXPECT_EQ(block->type, "CERTIFICATE");
    EXPECT_TRUE(block->headers.empty());
    ++blocks;
  }
  // Equal counts, with the two checks of the text's ends, show that joining the entries neither
  // merges nor drops a block.
  EXPECT_EQ(blocks, kBundleCertificateCount);
  EXPECT_TRUE(text.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(text.ends_with("-----END CERTIFICATE-----\n"));
}

TEST(Roots, MozillaRootCAsHoldsEveryBundledCertificateAndIsParsedOnce) {
  const tlsconfig::CertPool& first = MozillaRootCAs();
  // Parsing passes over unreadable blocks silently, so only the count reveals one.
  EXPECT_EQ(first.Size(), kBundleCertificateCount);
  // Comparing addresses proves that the same pool is returned, not an equal copy.
  EXPECT_EQ(&MozillaRootCAs(), &first);
}

}  // namespace
}  // namespace trevalon::roots
