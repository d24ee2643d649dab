#include "platform/pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Several pages of constants with no two pages alike, so a page read back
// from anywhere but its own place in the file shows.
constexpr std::size_t kSize = 5 * 4096 + 123;
constexpr std::array<std::uint8_t, kSize> make() {
    std::array<std::uint8_t, kSize> a{};
    for (std::size_t i = 0; i < kSize; ++i) a[i] = static_cast<std::uint8_t>((i * 131u) ^ (i >> 12));
    return a;
}
const std::array<std::uint8_t, kSize> kConstants = make();

TEST(Pages, ReleasedConstantsReadTheSameAfterwards) {
    const std::array<std::uint8_t, kSize> expected = make();
    ASSERT_EQ(kConstants, expected);  // resident now
    pages::release_readonly(kConstants.data(), kConstants.size());
    EXPECT_EQ(kConstants, expected);
    pages::release_readonly(kConstants.data() + 1, 10);  // less than a page: nothing to drop
    EXPECT_EQ(kConstants, expected);
}

}  // namespace
