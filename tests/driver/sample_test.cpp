#include <gtest/gtest.h>

#include "support/sample_program.h"

namespace tarvo {
namespace {

// The shipped sample is exactly what its generator makes: run make-sample to refresh it.
TEST(Sample, ShippedFileMatchesItsGenerator) {
    EXPECT_EQ(testing::read_bytes(std::string(KOLVAR_SOURCE_DIR) + "/examples/sample.000"),
              testing::sample_program().bytes());
}

}  // namespace
}  // namespace tarvo
