/*
 * Checks that a DirectInput or DirectDraw error code is turned into an exception with the right
 * type, code and message. The two lists below are written out by hand and compared with what the
 * raise functions throw, so a wrong entry in the library's tables cannot confirm itself. The
 * helper Catch raises a code and hands back the exception for inspection. Other tests go through
 * the tables directly, and through codes that have no name and contexts that are too long.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "framework/DXErrors.h"
#include "framework/Exceptions.h"

using namespace Vexagen;

namespace {

// The code is unsigned so that the hex values can be written as published; it is cast to int32_t
// where it is raised, and back where it is compared.
struct NamedCode {
  const char* name;
  uint32_t code;
};

// The published values; where DirectInput constants share one, the last of them names it.
const NamedCode kDirectInput[] = {
    {"DI_OK", 0x00000000},
    {"DIERR_OLDDIRECTINPUTVERSION", 0x8007047E},
    {"DIERR_BETADIRECTINPUTVERSION", 0x80070481},
    {"DIERR_BADDRIVERVER", 0x80070077},
    {"DIERR_DEVICENOTREG", 0x80040154},
    {"DIERR_OBJECTNOTFOUND", 0x80070002},
    {"DIERR_INVALIDPARAM", 0x80070057},
    {"DIERR_NOINTERFACE", 0x80004002},
    {"DIERR_GENERIC", 0x80004005},
    {"DIERR_OUTOFMEMORY", 0x8007000E},
    {"DIERR_UNSUPPORTED", 0x80004001},
    {"DIERR_NOTINITIALIZED", 0x80070015},
    {"DIERR_ALREADYINITIALIZED", 0x800704DF},
    {"DIERR_NOAGGREGATION", 0x80040110},
    {"DIERR_HANDLEEXISTS", 0x80070005},
    {"DIERR_INPUTLOST", 0x8007001E},
    {"DIERR_ACQUIRED", 0x800700AA},
    {"DIERR_NOTACQUIRED", 0x8007000C},
    {"DIERR_INSUFFICIENTPRIVS", 0x80040200},
    {"DIERR_DEVICEFULL", 0x80040201},
    {"DIERR_MOREDATA", 0x80040202},
    {"DIERR_NOTDOWNLOADED", 0x80040203},
    {"DIERR_HASEFFECTS", 0x80040204},
    {"DIERR_NOTEXCLUSIVEACQUIRED", 0x80040205},
    {"DIERR_INCOMPLETEEFFECT", 0x80040206},
    {"DIERR_NOTBUFFERED", 0x80040207},
    {"DIERR_EFFECTPLAYING", 0x80040208},
};

// A selection from the table, mixing general codes such as 0x80004005 with DirectDraw's own, for
// example 0x88760078: failure bit, facility 0x876, code 0x78 (120). Some values also occur in the
// list above under a DIERR name, so the raise function decides which name is used.
const NamedCode kDirectDraw[] = {
    {"DD_OK", 0x00000000},
    {"DDERR_ALREADYINITIALIZED", 0x88760005},
    {"DDERR_GENERIC", 0x80004005},
    {"DDERR_INVALIDMODE", 0x88760078},
    {"DDERR_INVALIDPARAMS", 0x80070057},
    {"DDERR_INVALIDPIXELFORMAT", 0x88760091},
    {"DDERR_NOTFOUND", 0x887600FF},
    {"DDERR_OUTOFMEMORY", 0x8007000E},
    {"DDERR_OUTOFVIDEOMEMORY", 0x8876017C},
    {"DDERR_SURFACEBUSY", 0x887601AE},
    {"DDERR_CANTLOCKSURFACE", 0x887601B3},
    {"DDERR_SURFACELOST", 0x887601C2},
    {"DDERR_UNSUPPORTED", 0x80004001},
    {"DDERR_UNSUPPORTEDMODE", 0x8876024E},
    {"DDERR_INVALIDSTREAM", 0x88760209},
    {"DDERR_WASSTILLDRAWING", 0x8876021C},
    {"DDERR_XALIGN", 0x88760230},
    {"DDERR_NOHWND", 0x88760239},
    {"DDERR_NOTLOCKED", 0x88760248},
    {"DDERR_NOFOCUSWINDOW", 0x8876025A},
    {"DDERR_DCALREADYCREATED", 0x8876026C},
    {"DDERR_EXPIRED", 0x887602B3},
    {"DDERR_VIDEONOTACTIVE", 0x887602B7},
    {"DDERR_DEVICEDOESNTOWNSURFACE", 0x887602BB},
    {"DDERR_NOTINITIALIZED", 0x800401F0},
    {"D3DERR_BADMAJORVERSION", 0x887602BC},
    {"D3DERR_INVALID_DEVICE", 0x887602C1},
    {"D3DERR_TEXTURE_GETSURF_FAILED", 0x887602D9},
    {"D3DERR_SURFACENOTINVIDMEM", 0x887602EB},
    {"D3DERR_LIGHT_SET_FAILED", 0x887602EE},
    {"D3DERR_SCENE_END_FAILED", 0x887602FB},
    {"D3DERR_NOCURRENTVIEWPORT", 0x88760307},
    {"D3DERR_INVALIDVERTEXFORMAT", 0x88760800},
    {"D3DERR_COLORKEYATTACHED", 0x88760802},
    {"D3DERR_VERTEXBUFFEROPTIMIZED", 0x8876080C},
    {"D3DERR_ZBUFFER_NOTPRESENT", 0x88760816},
    {"D3DERR_UNSUPPORTEDFACTORVALUE", 0x8876081F},
    {"D3DERR_CONFLICTINGRENDERSTATE", 0x88760821},
    {"D3DERR_CONFLICTINGTEXTUREPALETTE", 0x88760826},
    {"D3DERR_INVALIDSTATEBLOCK", 0x88760834},
    {"D3DERR_NOTINBEGINSTATEBLOCK", 0x88760836},
};

// Exception is named by the caller and Raise is deduced. The exception is returned by value,
// because the caught object ends with its handler. Another exception type is not caught here and
// fails the test, as does the logic_error when the raise function simply returns.
template <class Exception, class Raise>
Exception Catch(Raise raise, const char* context, uint32_t code) {
  try {
    raise(context, int32_t(code));
  } catch (const Exception& e) {
    return e;
  }
  throw std::logic_error("nothing thrown");
}

// For example, 0x8007001E gives "Direct Input (DIERR_INPUTLOST) : CDirectInput::DriverBegin" and a
// newline. Both lists include the success code 0, which throws like the others: the raise
// functions do not test for success, so callers must do it first.
TEST(DXErrorNames, EveryCodeIsNamedInTheMessage) {
  for (const NamedCode& c : kDirectInput) {
    auto e =
        Catch<CDirectInputException>(RaiseDirectInputError, "CDirectInput::DriverBegin", c.code);
    EXPECT_EQ(std::string(e.what()),
              std::string("Direct Input (") + c.name + ") : CDirectInput::DriverBegin\n");
    EXPECT_EQ(uint32_t(e.Code()), c.code) << c.name;
  }
  for (const NamedCode& c : kDirectDraw) {
    auto e = Catch<CDirectDrawException>(RaiseDirectDrawError, "CDirectDrawSurface::Lock", c.code);
    EXPECT_EQ(std::string(e.what()),
              std::string("Direct Draw (") + c.name + ") : CDirectDrawSurface::Lock\n");
    EXPECT_EQ(uint32_t(e.Code()), c.code) << c.name;
  }
}

TEST(DXErrorNames, TablesHoldEveryConstantOnce) {
  // Shared by both loops, so a name may not occur in both tables either. Codes are checked for the
  // DirectDraw table only, as DirectInput constants may share a value.
  std::set<std::string> names;
  std::set<int32_t> drawCodes;
  for (const DXErrorName& e : DirectInputErrorNames) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    // rfind with position 0 looks only at the start of the string, so a result of 0 means that the
    // name begins with "DI".
    EXPECT_EQ(std::string(e.name).rfind("DI", 0), 0u) << e.name;
  }
  for (const DXErrorName& e : DirectDrawErrorNames) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(drawCodes.insert(e.code).second) << "shared value " << e.name;
    const std::string name = e.name;
    EXPECT_TRUE(name.rfind("DD", 0) == 0 || name.rfind("D3DERR_", 0) == 0) << name;
    // Every error is a failure code; only the success code is not.
    EXPECT_EQ(e.code < 0, name != "DD_OK") << name;
  }
  // Each insertion above must succeed, so this is the size of both tables together. Adding or
  // removing an entry changes it, and can also move the fixed positions below.
  EXPECT_EQ(names.size(), 220u);
  // The table order puts DD_OK first and the Direct3D codes after the DirectDraw ones.
  EXPECT_STREQ(DirectDrawErrorNames[0].name, "DD_OK");
  EXPECT_STREQ(DirectDrawErrorNames[110].name, "DDERR_XALIGN");
  EXPECT_STREQ(DirectDrawErrorNames[111].name, "D3DERR_BADMAJORVERSION");
}

TEST(DXErrorNames, SharedDirectInputValuesTakeTheLastName) {
  auto notFound = Catch<CDirectInputException>(RaiseDirectInputError, "x", 0x80070002);
  EXPECT_STREQ(notFound.what(), "Direct Input (DIERR_OBJECTNOTFOUND) : x\n");
  auto denied =
      Catch<CDirectInputException>(RaiseDirectInputError, "DXDispatch, mouse handling", 0x80070005);
  EXPECT_STREQ(denied.what(), "Direct Input (DIERR_HANDLEEXISTS) : DXDispatch, mouse handling\n");
}

// Catch is not used here: it would copy the object as a plain std::exception and lose the derived
// type. The handler's reference keeps the real object, so the casts can find both the common
// DirectX base and the DirectDraw type.
TEST(DXErrorNames, ARefusedModeIsCaughtAsAStandardException) {
  try {
    RaiseDirectDrawError("CDirectDrawWindow::Open", int32_t(0x88760078));
    FAIL() << "nothing thrown";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Direct Draw (DDERR_INVALIDMODE) : CDirectDrawWindow::Open\n");
    auto* dx = dynamic_cast<const CDirectXException*>(&e);
    // Has to stop the test, because dx is dereferenced below.
    ASSERT_NE(dx, nullptr);
    EXPECT_NE(dynamic_cast<const CDirectDrawException*>(&e), nullptr);
    EXPECT_EQ(uint32_t(dx->Code()), 0x88760078u);
  }
}

TEST(DXErrorNames, UnknownCodesGiveAnEmptyMessageAndStillThrow) {
  // A name found before must not linger in the shared buffer.
  Catch<CDirectDrawException>(RaiseDirectDrawError, "Clear", 0x887601C2);
  auto draw = Catch<CDirectDrawException>(RaiseDirectDrawError, "Clear", 0x88769999);
  EXPECT_STREQ(draw.what(), "");
  EXPECT_EQ(uint32_t(draw.Code()), 0x88769999u);
  // A DirectDraw code is not a DirectInput one, and the reverse.
  auto input = Catch<CDirectInputException>(RaiseDirectInputError, "x", 0x88760078);
  EXPECT_STREQ(input.what(), "");
  auto drawOfInput = Catch<CDirectDrawException>(RaiseDirectDrawError, "x", 0x8007001E);
  EXPECT_STREQ(drawOfInput.what(), "");
}

TEST(DXErrorNames, LongContextsAreCutToTheBuffer) {
  const std::string context(3000, 'c');
  auto e = Catch<CDirectDrawException>(RaiseDirectDrawError, context.c_str(), 0x887601C2);
  // 1023 characters and the terminator fill 1024 bytes. The text before the context takes 34 of
  // them, which leaves room for at most 989 of the 3000 letters.
  EXPECT_EQ(std::string(e.what()).size(), 1023u);
  EXPECT_EQ(std::string(e.what()).rfind("Direct Draw (DDERR_SURFACELOST) : ccc", 0), 0u);
}

}  // namespace
