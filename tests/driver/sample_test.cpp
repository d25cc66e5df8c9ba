#include <gtest/gtest.h>

#include "example_programs.h"
#include "support/sample_program.h"

namespace tarvo {
namespace {

// The shipped sample is exactly what its generator makes: run make-sample to refresh it.
TEST(Sample, ShippedFileMatchesItsGenerator) {
    EXPECT_EQ(testing::read_bytes(std::string(KOLVAR_SOURCE_DIR) + "/examples/sample.000"),
              testing::sample_program().bytes());
}

// The example programs too: run make-examples (or the regenerate-examples target) to refresh them.
TEST(Sample, ShippedExamplesMatchTheirGenerator) {
    for (const auto &d : kolvar::examples::example_descriptions())
        EXPECT_EQ(
            testing::read_bytes(std::string(KOLVAR_SOURCE_DIR) + "/examples/" + d.name + ".000"),
            kolvar::examples::example_program(d).bytes())
            << d.name;
}

}  // namespace
}  // namespace tarvo
