// The widget tests draw with the program's own faces, as the running program does.
#include <gtest/gtest.h>

#include "platform/gui/Fonts.h"

namespace {

class FontsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { platform::gui::RegisterEmbeddedFonts(); }
};

[[maybe_unused]] ::testing::Environment* const kFonts =
    ::testing::AddGlobalTestEnvironment(new FontsEnvironment);

}  // namespace
