/*
 * Checks which handlers catch the framework's exception classes and that code and message survive
 * being copied and rethrown. CatchBy raises the same exception twice and reports which handlers
 * took it; the tests compare that report with their table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/Exceptions.h"

namespace {

using namespace Vexagen;

struct Caught {
  bool directX = false;
  bool framework = false;
  bool standard = false;
  std::string what;
};

// Catches `raise` by each base in turn, most derived first among the tested ones.
Caught CatchBy(const std::function<void()>& raise) {
  Caught caught;
  // The first matching handler takes the exception, so a DirectX error sets directX and leaves
  // framework false. Swapping the two handlers could hide that difference.
  try {
    raise();
  } catch (const CDirectXException& e) {
    caught.directX = true;
    caught.what = e.what();
  } catch (const CException& e) {
    caught.framework = true;
    caught.what = e.what();
  }
  // Raised a second time because the handlers above have used up the first one.
  try {
    raise();
  } catch (const std::exception&) {
    caught.standard = true;
  }
  return caught;
}

TEST(ExceptionsTest, EachClassIsCaughtByItsBases) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool directX;
  };
  const Case cases[] = {
      {"plain", [] { throw CException("Win32 clock initialization failed."); }, false},
      {"input", [] { throw CDirectInputException("DXDispatch, keyboard handling", -5); }, true},
      {"draw", [] { throw CDirectDrawException("CDirectDraw::Driver", -7); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caught caught = CatchBy(c.raise);
    EXPECT_EQ(caught.directX, c.directX);
    EXPECT_EQ(caught.framework, !c.directX);
    EXPECT_TRUE(caught.standard);
  }
  Caught draw = CatchBy(cases[2].raise);
  EXPECT_EQ(draw.what, "CDirectDraw::Driver");
}

TEST(ExceptionsTest, TheErrorCodeAndMessageSurviveCopiesAndRuntimeErrorHandlers) {
  // The top bit is set, so the value is negative as int32_t and the test shows that the sign is
  // kept.
  const int32_t code = int32_t(0x88760064u);  // a negative HRESULT
  CDirectDrawException original("Lock", code);
  CDirectDrawException copy(original);
  EXPECT_EQ(copy.Code(), code);
  EXPECT_STREQ(copy.what(), "Lock");
  try {
    throw copy;
  } catch (const std::runtime_error& e) {
    // The handler takes a reference, so the object keeps its real type and the cast can find the
    // code again.
    const auto* asDirectX = dynamic_cast<const CDirectXException*>(&e);
    ASSERT_NE(asDirectX, nullptr);
    EXPECT_EQ(asDirectX->Code(), code);
    EXPECT_STREQ(e.what(), "Lock");
  }
  // A DirectInput error is not a DirectDraw one.
  EXPECT_THROW(
      {
        try {
          // The inner handler must not match, so that the exception passes through to the
          // EXPECT_THROW around it.
          throw CDirectInputException("Acquire", 1);
        } catch (const CDirectDrawException&) {
          FAIL() << "caught by the wrong class";
        }
      },
      CDirectInputException);
}

}  // namespace
