#include "shared/manual_reference.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

// The manual page where manual pages are installed, the text file of the Windows download.
TEST(ManualReference, NamesThePageOrTheTextFile) {
  EXPECT_EQ(manual_reference("tallymon", ManualForm::page), "tallymon(1)");
  EXPECT_EQ(manual_reference("tallyset", ManualForm::text_file), "tallyset.txt");
}

}  // namespace
}  // namespace tally
