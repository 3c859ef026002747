/*
 * Checks how a DirectDraw window opens, flips, clears, reopens and closes, and how its window
 * procedure answers messages, on a display whose configuration, call counts and failures the tests
 * control. A typical test chooses a device with or without Direct3D, opens the window with a flag
 * word and reads the outcome from the window's members and from the surfaces, viewport and device
 * that the Vexagen namespace holds as globals. Since those globals are shared, the tests that go
 * through several machines call Machine and then Choose before opening the next window. The window
 * procedure tests add static recorders for the hooks and handlers, emptied before each test so
 * that counts start at zero.
 */
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "platform/Clock.h"

namespace {

using namespace platform;
using Vexagen::CDirectDrawWindow;
using Vexagen::TheWindow;

const CPixelFormat kDisplay(PFID_R5G5B5);
const CPixelFormat kD16(PFID_D16);

class WindowTest : public DisplayTest {
 protected:
  // The bit of value 2 in flags also picks the depth format: flags 3 gives 3 & 2 = 2 and passes
  // kD16, while flags 0x21 gives 0 and passes a default-made format. The title is read back in the
  // first test.
  void Open(CDirectDrawWindow& window, int flags, int width = 640, int height = 480) {
    window.Open(width, height, kDisplay, flags, (flags & 2) ? kD16 : CPixelFormat(), "Wendrik");
  }
  // Walks from the primary surface along the first attachment of each surface until one has none,
  // counting the links that are not Z buffers. Primary, back buffer, Z buffer gives 1; primary and
  // two back buffers give 2; a plain primary gives 0. The primary must exist, and the chain must
  // end, or the loop would not.
  int BackBufferCount() const {
    int n = 0;
    for (SurfacePtr s = Vexagen::PrimarySurfaceInterface; !s->Attached().empty();
         s = s->Attached().front())
      if (!(s->Attached().front()->Caps().dwCaps & DDSCAPS_ZBUFFER)) ++n;
    return n;
  }
  // The cast to unsigned matters because WS_POPUP is the top bit of the style, which would make
  // the signed value negative.
  uint32_t Style(const CDirectDrawWindow& window) const {
    return uint32_t(GetWindowLong(window.m_hWnd, GWL_STYLE));
  }
};

TEST_F(WindowTest, FullScreenWithDirect3D) {
  Choose();
  CDirectDrawWindow window;
  // Construction alone registers the window in TheWindow; this is checked before Open on purpose.
  EXPECT_EQ(TheWindow, &window);
  Open(window, 3);
  EXPECT_EQ(window.m_nFlags, 3);
  EXPECT_EQ(Vexagen::DDInterface->CooperativeLevel(), 0x13u);
  EXPECT_EQ(Screen().ModeWidth(), 640u);
  EXPECT_EQ(Screen().ModeBits(), 16u);
  // Only the masked bits are compared in the capability checks, so the surface may carry others
  // without failing the test.
  uint32_t caps = Vexagen::PrimarySurfaceInterface->Caps().dwCaps;
  EXPECT_EQ(caps & (DDSCAPS_FLIP | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY),
            DDSCAPS_FLIP | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
  // Direct3D gets a single back buffer, where the same full screen open without it gets two. The Z
  // buffer made by this open is not counted.
  EXPECT_EQ(BackBufferCount(), 1);
  EXPECT_EQ(Vexagen::BackBuffer.Surface(), Vexagen::BackSurfaceInterface);
  EXPECT_EQ(Vexagen::BackBuffer.Width(), 640u);
  // The pitch counts pixels, not bytes: a line of 640 pixels at 16 bits takes at least 1280 bytes.
  EXPECT_EQ(Vexagen::BackBuffer.Pitch(), 640);
  EXPECT_EQ(Vexagen::ZBuffer.Format(), kD16);
  EXPECT_TRUE(Vexagen::D3DDeviceInterface);
  EXPECT_EQ(Vexagen::TextureFormats->size(), 4u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwWidth, 640u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwHeight, 480u);
  // A clipper belongs to the windowed case, where the primary is the whole desktop; full screen
  // has nothing to clip against.
  EXPECT_FALSE(Vexagen::PrimarySurfaceInterface->Clipper());
  EXPECT_TRUE(Style(window) & WS_POPUP);
  EXPECT_FALSE(Style(window) & WS_CAPTION);
  EXPECT_FALSE(window.m_bOpening);
  EXPECT_TRUE(window.m_bOpened);
  // The window object's address is kept in both window longs. The message table test shows that
  // the procedure depends on the one at offset 0.
  EXPECT_EQ(GetWindowLong(window.m_hWnd, 0), reinterpret_cast<intptr_t>(&window));
  EXPECT_EQ(GetWindowLong(window.m_hWnd, 4), reinterpret_cast<intptr_t>(&window));
  EXPECT_EQ(WindowTitle(window.m_hWnd), "Wendrik");
  // The open ends with a black clear of colour and depth through the viewport.
  auto& device = static_cast<RecordingDevice&>(*Vexagen::D3DDeviceInterface);
  // Must stop the test when it fails, since back() on an empty list is undefined.
  ASSERT_FALSE(device.Calls().empty());
  const DeviceCall& clear = device.Calls().back();
  EXPECT_EQ(clear.kind, DeviceCall::Clear);
  EXPECT_EQ(clear.a, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  // The expected rectangle ends at 641 and 481, one more than the 640 by 480 size in each
  // direction.
  EXPECT_EQ(clear.rects.at(0), (D3DRect{0, 0, 641, 481}));
  // The farthest depth, 1.0, is 0xFFFF in 16 bits. The last pixel is read to show that the clear
  // reached the far corner.
  EXPECT_EQ(Vexagen::ZSurfaceInterface->PixelAt(639, 479), 0xFFFFu);
}

TEST_F(WindowTest, WindowedWithDirect3D) {
  Choose();
  CDirectDrawWindow window;
  Open(window, 2);
  EXPECT_EQ(Vexagen::DDInterface->CooperativeLevel(), uint32_t(DDSCL_NORMAL));
  // A mode width of 0 means that no display mode was set: a windowed open leaves the desktop as it
  // is.
  EXPECT_EQ(Screen().ModeWidth(), 0u);
  const SurfacePtr& primary = Vexagen::PrimarySurfaceInterface;
  // DDSCAPS_FLIP is in the mask but not in the expected value, so this also proves that the
  // primary has no flip chain.
  EXPECT_EQ(primary->Caps().dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_3DDEVICE),
            DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE);
  // The primary spans the 1024 pixels of the desktop, not the 640 of the window, which is why a
  // clipper bound to the window is expected below.
  EXPECT_EQ(primary->Width(), 1024u);
  uint32_t backCaps = Vexagen::BackSurfaceInterface->Caps().dwCaps;
  EXPECT_EQ(backCaps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY),
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
  // The next line dereferences the clipper, so a missing one has to end the test here.
  ASSERT_TRUE(primary->Clipper());
  EXPECT_EQ(primary->Clipper()->BoundWindow(), window.m_hWnd);
  EXPECT_TRUE(Vexagen::D3DViewportInterface);
  EXPECT_EQ(window.m_clientRect.Width(), 640);
  EXPECT_EQ(window.m_clientRect.Height(), 480);
  // WS_POPUP and WS_MAXIMIZEBOX are masked in but not expected, so the check fails if either is
  // set as well as if one of the four wanted styles is missing.
  uint32_t style = Style(window);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                     WS_MAXIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
  EXPECT_FALSE(IsTopmost(window.m_hWnd));
}

TEST_F(WindowTest, FullScreenWithoutDirect3DFlipsTwoBackBuffers) {
  Choose(false);
  CDirectDrawWindow window;
  Open(window, 1);
  EXPECT_EQ(window.m_nFlags, 1);
  EXPECT_EQ(BackBufferCount(), 2);
  EXPECT_FALSE(Vexagen::ZSurfaceInterface);
  EXPECT_FALSE(Vexagen::D3DDeviceInterface);
  EXPECT_FALSE(Vexagen::D3DViewportInterface);
  // Without a viewport the clear fills the back buffer, depth only or not.
  window.Clear(0x00FF0000, true);
  // Red 255 keeps its top five bits, 31, moved up by 11: 31 * 2048 = 0xF800.
  EXPECT_EQ(Vexagen::BackSurfaceInterface->PixelAt(10, 10), 0xF800u);
}

TEST_F(WindowTest, WindowedWithoutDirect3D) {
  Choose(false);
  CDirectDrawWindow window;
  Open(window, 0);
  // Unlike the windowed open with Direct3D, the primary must not carry the 3D capability here,
  // although the back surface is a plain offscreen one in both.
  EXPECT_EQ(Vexagen::PrimarySurfaceInterface->Caps().dwCaps & DDSCAPS_3DDEVICE, 0u);
  EXPECT_EQ(Vexagen::BackSurfaceInterface->Caps().dwCaps & DDSCAPS_OFFSCREENPLAIN,
            uint32_t(DDSCAPS_OFFSCREENPLAIN));
  EXPECT_TRUE(Vexagen::PrimarySurfaceInterface->Clipper());
  EXPECT_FALSE(Vexagen::D3DDeviceInterface);
}

TEST_F(WindowTest, FlagsFollowTheDriverAndTheDevice) {
  // A driver that cannot render windowed opens full screen.
  DisplayConfig config = DefaultDisplayConfig();
  // With no bits in dwCaps2 the driver no longer reports that it can render in a window, so flags
  // 2 become 3: the full screen bit is added and the Direct3D bit stays.
  config.drivers[0].hardware.dwCaps2 = 0;
  // The machine has to be set up before Choose, which picks from the drivers it offers.
  Machine(config);
  Choose();
  {
    // The inner block closes this window, and so releases the shared DirectX objects, before
    // Machine sets up the next display.
    CDirectDrawWindow window;
    Open(window, 2);
    EXPECT_EQ(window.m_nFlags, 3);
    EXPECT_EQ(BackBufferCount(), 1);
    EXPECT_TRUE(Vexagen::D3DDeviceInterface);
  }
  // Flags 3 without a chosen device: full screen without Direct3D.
  Machine(DefaultDisplayConfig());
  Choose(false);
  CDirectDrawWindow window;
  Open(window, 3);
  // The bit of value 2 is dropped, 3 becoming 1, even though Open was given a depth format; hence
  // two back buffers and no Z buffer.
  EXPECT_EQ(window.m_nFlags, 1);
  EXPECT_EQ(BackBufferCount(), 2);
  EXPECT_FALSE(Vexagen::ZSurfaceInterface);
  EXPECT_FALSE(Vexagen::D3DViewportInterface);
}

TEST_F(WindowTest, FlipChainFallsBackFromTwoToOneToAPlainPrimary) {
  // One row gives the number of back buffers the display grants, the flags asked for, the flags
  // left after the open, the length of the chain and whether drawing goes to an offscreen surface.
  struct Case {
    int maxBackBuffers;
    int flags;
    int flagsAfter;
    int backBuffers;
    bool offscreenBack;
  };
  // In the third row no back buffer is granted, so the bit of value 1 is dropped, 0x21 becoming
  // 0x20, and an offscreen surface serves as back buffer. In the fourth the chain of two exists,
  // yet bit 0x20 still puts the drawing on an offscreen surface.
  const Case cases[] = {
      {2, 0x1, 0x1, 2, false},
      {1, 0x1, 0x1, 1, false},
      {0, 0x21, 0x20, 0, true},
      {2, 0x21, 0x21, 2, true},
  };
  for (const Case& c : cases) {
    DisplayConfig config = DefaultDisplayConfig();
    config.maxBackBuffers = c.maxBackBuffers;
    Machine(config);
    Choose(false);
    CDirectDrawWindow window;
    Open(window, c.flags);
    EXPECT_EQ(window.m_nFlags, c.flagsAfter) << c.flags << " " << c.maxBackBuffers;
    EXPECT_EQ(BackBufferCount(), c.backBuffers) << c.flags << " " << c.maxBackBuffers;
    EXPECT_EQ((Vexagen::BackSurfaceInterface->Caps().dwCaps & DDSCAPS_OFFSCREENPLAIN) != 0,
              c.offscreenBack);
    // Marks the first and the last pixel of the back buffer, so that the presented frame shows
    // both that the content arrived and that the whole area was copied.
    Vexagen::BackBuffer.Lock(IMAGE_LOCK_WRITE, 0);
    reinterpret_cast<uint16_t*>(Vexagen::BackBuffer.Pixels())[0] = 0x1234;
    *reinterpret_cast<uint16_t*>(Vexagen::BackBuffer.PixelAddress(639, 479)) = 0x5678;
    // The locks are given up before Flip, since DirectDraw refuses to flip or blit a locked
    // surface.
    Vexagen::BackBuffer.UnlockAll();
    window.Flip();
    const PresentedFrame* frame = Screen().LastFrame();
    // The frame is dereferenced next, and the pixel indexes below are right only for the expected
    // size, so these three checks end the test on failure.
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width, 640u);
    ASSERT_EQ(frame->height, 480u);
    // The frame is a list of bytes with the low byte first: 0x1234 is stored as 0x34, 0x12.
    EXPECT_EQ(frame->pixels[0], 0x34);
    // The last pixel fills the last two bytes, so its low byte, 0x78 of 0x5678, stands at size
    // minus 2.
    EXPECT_EQ(frame->pixels[frame->pixels.size() - 2], 0x78);
  }
  // Without bit 0x20 the plain primary has no back buffer: the open fails.
  DisplayConfig config = DefaultDisplayConfig();
  config.maxBackBuffers = 0;
  Machine(config);
  Choose(false);
  CDirectDrawWindow window;
  EXPECT_DD_ERROR(Open(window, 1), "CDirectDrawWindow::Open", DDERR_NOTFOUND);
  // The failed open leaves no flags and is no longer marked as opening. A mark left set would make
  // later activations count as part of an open.
  EXPECT_EQ(window.m_nFlags, 0);
  EXPECT_FALSE(window.m_bOpening);
}

TEST_F(WindowTest, RefusedDisplayCallsRaiseFromOpen) {
  struct Case {
    DisplayCall call;
    int32_t code;
    int flags;
  };
  // The two clipper calls are tried with flags 2 because only a windowed open makes a clipper;
  // with flags 3 their faults would not be reached.
  const Case cases[] = {
      {DisplayCall::SetCooperativeLevel, DDERR_EXCLUSIVEMODEALREADYSET, 3},
      {DisplayCall::SetDisplayMode, DDERR_INVALIDMODE, 3},
      {DisplayCall::CreateSurface, DDERR_OUTOFVIDEOMEMORY, 3},
      {DisplayCall::GetAttachedSurface, DDERR_NOTFOUND, 3},
      {DisplayCall::CreateClipper, DDERR_OUTOFMEMORY, 2},
      {DisplayCall::SetClipper, DDERR_INVALIDOBJECT, 2},
  };
  for (const Case& c : cases) {
    Machine(DefaultDisplayConfig());
    Choose();
    CDirectDrawWindow window;
    // The fault is armed after Choose, directly before Open, so that it meets a call made by the
    // open itself.
    InjectDisplayFault(c.call, 1, c.code);
    EXPECT_DD_ERROR(Open(window, c.flags), "CDirectDrawWindow::Open", c.code);
    EXPECT_FALSE(window.m_bOpening);
  }
  struct D3DCase {
    DisplayCall call;
    const char* context;
  };
  // The context names the step that raised the error. Four different viewport calls share one
  // context, so it cannot tell them apart, and a failed first clear is reported under Clear, not
  // under Open.
  const D3DCase d3dCases[] = {
      {DisplayCall::AddAttachedSurface, "CDirectDrawWindow::CreateZBuffer"},
      {DisplayCall::CreateDevice, "CDirectDrawWindow::CreateD3DDevice"},
      {DisplayCall::CreateViewport, "CDirectDrawWindow::CreateViewport"},
      {DisplayCall::AddViewport, "CDirectDrawWindow::CreateViewport"},
      {DisplayCall::SetCurrentViewport, "CDirectDrawWindow::CreateViewport"},
      {DisplayCall::SetViewport, "CDirectDrawWindow::CreateViewport"},
      {DisplayCall::ClearViewport, "CDirectDrawWindow::Clear"},
  };
  for (const D3DCase& c : d3dCases) {
    Machine(DefaultDisplayConfig());
    Choose();
    CDirectDrawWindow window;
    InjectDisplayFault(c.call, 1, DDERR_GENERIC);
    EXPECT_DD_ERROR(Open(window, 3), c.context, DDERR_GENERIC);
  }
}

TEST_F(WindowTest, ASecondOpenRestylesTheSameWindow) {
  Choose();
  CDirectDrawWindow window;
  Open(window, 2);
  // The handle and the number of class registrations are kept to prove that later opens reuse both
  // and only change style, size and surfaces.
  Window* first = window.m_hWnd;
  int registrations = ClassRegistrations();
  Open(window, 3);
  EXPECT_EQ(window.m_hWnd, first);
  EXPECT_EQ(ClassRegistrations(), registrations);
  EXPECT_TRUE(Style(window) & WS_POPUP);
  EXPECT_EQ(BackBufferCount(), 1);
  // Going back to a window must undo the full screen style and also take the new size, 800 by 600,
  // for both client area and back buffer.
  Open(window, 2, 800, 600);
  EXPECT_EQ(window.m_hWnd, first);
  EXPECT_FALSE(Style(window) & WS_POPUP);
  EXPECT_EQ(window.m_clientRect.Width(), 800);
  EXPECT_EQ(Vexagen::BackBuffer.Width(), 800u);
  EXPECT_EQ(Screen().ModeWidth(), 0u);  // the desktop is given back
}

TEST_F(WindowTest, AWindowAboveTheWorkAreaIsMovedIntoIt) {
  Choose(false);
  // The work area starts at y = 40, so a window placed higher has to move down.
  SetWorkArea({0, 40, 1024, 768});
  CDirectDrawWindow window;
  Open(window, 0);
  Rect frame;
  GetWindowRect(window.m_hWnd, frame);
  EXPECT_EQ(frame.top, 40);
  EXPECT_EQ(frame.left, 0);
  // The frame is moved, not shrunk: the client area keeps its full 640 pixels.
  EXPECT_EQ(window.m_clientRect.Width(), 640);
}

TEST_F(WindowTest, FlipPresentsByCopyAndSkipsAMinimizedWindow) {
  Choose();
  CDirectDrawWindow window;
  Open(window, 3);
  window.Clear(0x000000FF, false);
  uint64_t before = Screen().PresentCount();
  window.Flip();
  EXPECT_EQ(Screen().PresentCount(), before + 1);
  EXPECT_EQ(Vexagen::BackSurfaceInterface->PixelAt(5, 5), 0x1Fu);  // the back buffer keeps it
  // Blue 255 loses its low three bits, 255 >> 3 = 31 = 0x1F, and fills the low byte, the first one
  // of the frame.
  EXPECT_EQ(Screen().LastFrame()->pixels[0], 0x1F);

  // Minimizing arrives as a message that sets m_bMinimized. Flip then returns without presenting,
  // so the count stays at before + 1 until the window is restored.
  SendMessage(window.m_hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(window.m_bMinimized);
  window.Flip();
  EXPECT_EQ(Screen().PresentCount(), before + 1);
  SendMessage(window.m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_FALSE(window.m_bMinimized);
  window.Flip();
  EXPECT_EQ(Screen().PresentCount(), before + 2);

  // A windowed flip blits into the client rectangle.
  Open(window, 2);
  window.Clear(0x00FF0000, false);
  window.Flip();
  const PresentedFrame* frame = Screen().LastFrame();
  EXPECT_EQ(frame->width, 640u);
  EXPECT_EQ(frame->height, 480u);
  // The primary covers the desktop, so the window's first pixel is found at the client rectangle's
  // left and top, not at 0, 0.
  EXPECT_EQ(Vexagen::PrimarySurfaceInterface->PixelAt(uint32_t(window.m_clientRect.left),
                                                      uint32_t(window.m_clientRect.top)),
            0xF800u);
}

TEST_F(WindowTest, ALostSurfaceIsRestoredAndThePresentRetried) {
  Choose();
  CDirectDrawWindow window;
  Open(window, 3);
  LoseSurfaces();
  uint64_t before = Screen().PresentCount();
  int restores = DisplayCallCount(DisplayCall::RestoreAllSurfaces);
  // One Flip call has to do three things here: notice the loss, restore the surfaces once and
  // present the frame after all.
  window.Flip();
  EXPECT_EQ(DisplayCallCount(DisplayCall::RestoreAllSurfaces), restores + 1);
  EXPECT_EQ(Screen().PresentCount(), before + 1);

  // Surfaces that never come back cost the frame, not the program.
  InjectDisplayFault(DisplayCall::Flip, 1, DDERR_SURFACELOST, -1);
  int flips = DisplayCallCount(DisplayCall::Flip);
  EXPECT_NO_THROW(window.Flip());
  // The number of attempts is bounded by kMaxFlipRetries. Without a bound, a surface that stays
  // lost would hang the program in Flip.
  EXPECT_EQ(DisplayCallCount(DisplayCall::Flip), flips + Vexagen::kMaxFlipRetries);
  EXPECT_EQ(Screen().PresentCount(), before + 1);

  // The lasting fault must go first, or the next flip would meet the lost surface again and give
  // up quietly instead of raising.
  ClearDisplayFaults();
  InjectDisplayFault(DisplayCall::Flip, 1, DDERR_GENERIC);
  EXPECT_DD_ERROR(window.Flip(), "CDirectDrawWindow::Flip", DDERR_GENERIC);
}

TEST_F(WindowTest, ClearRules) {
  platform::DisplayConfig config = DefaultDisplayConfig();
  // A device that removes hidden surfaces without a Z buffer gets none, although Open is given
  // kD16 here.
  config.drivers[0].devices[0].hardware->dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
  Machine(config);
  Choose();
  CDirectDrawWindow window;
  Open(window, 3);
  EXPECT_FALSE(Vexagen::ZSurfaceInterface);
  EXPECT_EQ(Vexagen::ZBuffer.Pitch(), 0);
  auto& device = static_cast<RecordingDevice&>(*Vexagen::D3DDeviceInterface);
  // Drops the calls that Open recorded, so that the list below holds only what the test's own
  // clears cause.
  device.ClearCalls();
  // Depth only, with no depth buffer, leaves nothing to clear: the device must not be called at
  // all.
  window.Clear(0, true);
  EXPECT_TRUE(device.Calls().empty());
  window.Clear(0x00FFFFFF, false);
  ASSERT_EQ(device.Calls().size(), 1u);
  EXPECT_EQ(device.Calls()[0].a, uint32_t(D3DCLEAR_TARGET));
  EXPECT_EQ(device.Calls()[0].b, 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(device.Calls()[0].z, 1.0f);

  Machine(DefaultDisplayConfig());
  Choose();
  CDirectDrawWindow withZ;
  Open(withZ, 3);
  auto& device2 = static_cast<RecordingDevice&>(*Vexagen::D3DDeviceInterface);
  // Both surfaces get values that a clear would not leave, so that a change, or its absence, can
  // be seen: depth must become 0xFFFF and colour must stay 0x1234.
  Vexagen::BackSurfaceInterface->FillRect({0, 0, 640, 480}, 0x1234);
  Vexagen::ZSurfaceInterface->FillRect({0, 0, 640, 480}, 7);
  device2.ClearCalls();
  withZ.Clear(0, true);
  ASSERT_EQ(device2.Calls().size(), 1u);
  EXPECT_EQ(device2.Calls()[0].a, uint32_t(D3DCLEAR_ZBUFFER));
  EXPECT_EQ(Vexagen::ZSurfaceInterface->PixelAt(100, 100), 0xFFFFu);
  EXPECT_EQ(Vexagen::BackSurfaceInterface->PixelAt(100, 100), 0x1234u);
}

TEST_F(WindowTest, TheViewportTakesAnInclusiveRectangle) {
  Choose();
  CDirectDrawWindow window;
  Open(window, 3);
  // Right and bottom belong to the rectangle, so the width is 639 - 0 + 1 = 640 and the height 479
  // - 0 + 1 = 480.
  Vexagen::CDirect3DViewport::Viewport(CRect(0, 0, 639, 479));
  EXPECT_EQ(Vexagen::ViewportDesc.dwX, 0u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwWidth, 640u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwHeight, 480u);
  // The clip volume runs from -1 over a width of 2 to +1; vertically it starts at +1, the top.
  EXPECT_FLOAT_EQ(Vexagen::ViewportDesc.dvClipX, -1.0f);
  EXPECT_FLOAT_EQ(Vexagen::ViewportDesc.dvClipY, 1.0f);
  EXPECT_FLOAT_EQ(Vexagen::ViewportDesc.dvClipWidth, 2.0f);
  EXPECT_FLOAT_EQ(Vexagen::ViewportDesc.dvMaxZ, 1.0f);
  auto& device = static_cast<RecordingDevice&>(*Vexagen::D3DDeviceInterface);
  EXPECT_EQ(device.Calls().back().kind, DeviceCall::SetViewport);
  EXPECT_EQ(device.Calls().back().viewport, Vexagen::ViewportDesc);

  // With an origin other than zero: 109 - 10 + 1 = 100 wide and 69 - 20 + 1 = 50 high.
  Vexagen::CDirect3DViewport::Viewport(CRect(10, 20, 109, 69));
  EXPECT_EQ(Vexagen::ViewportDesc.dwX, 10u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwY, 20u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwWidth, 100u);
  EXPECT_EQ(Vexagen::ViewportDesc.dwHeight, 50u);
  InjectDisplayFault(DisplayCall::SetViewport, 1, DDERR_GENERIC);
  EXPECT_DD_ERROR(Vexagen::CDirect3DViewport::Viewport(CRect(0, 0, 9, 9)),
                  "CDirect3DViewport::Viewport", DDERR_GENERIC);
}

TEST_F(WindowTest, ReleasingDirectXEmptiesEverything) {
  Choose();
  // Held by pointer so that the test can destroy the window and look at the globals afterwards.
  auto window = std::make_unique<CDirectDrawWindow>();
  Open(*window, 3);
  // A weak pointer does not keep the surface alive. Expired therefore means that its last owner
  // let go, not merely that the global was emptied.
  std::weak_ptr<DirectDrawSurface> primary = Vexagen::PrimarySurfaceInterface;
  Window* handle = window->m_hWnd;
  window.reset();
  EXPECT_EQ(TheWindow, nullptr);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_TRUE(primary.expired());
  EXPECT_FALSE(Vexagen::DDInterface);
  EXPECT_FALSE(Vexagen::D3DDeviceInterface);
  EXPECT_FALSE(Vexagen::D3DViewportInterface);
  EXPECT_EQ(Vexagen::CDirect3D::CurrentDevice(), nullptr);
  EXPECT_EQ(Vexagen::BackBuffer.Pitch(), 0);
  EXPECT_EQ(LiveSurfaceCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The window procedure.

struct Recorder {
  // The members are static because the message hook is a plain function with no object to write
  // to.
  static inline std::vector<uint32_t> hooked;
  static inline int activations = 0;
  static inline int displayChanges = 0;
  static inline std::vector<bool> acquires;
  // The answer 77 marks a message that went through the hook, since the procedure's own answers in
  // the message table are 0 and 1.
  static intptr_t Hook(Window*, uint32_t message, uintptr_t, intptr_t) {
    hooked.push_back(message);
    return 77;
  }
  // Static members outlive a test, so what one test recorded would be counted in the next without
  // this.
  static void Reset() {
    hooked.clear();
    activations = displayChanges = 0;
    acquires.clear();
  }
};

class WindowProcTest : public WindowTest {
 protected:
  // The recorder is emptied before the handlers are set, and the handlers are in place before a
  // test opens the window, so calls made during Open are recorded too.
  void SetUp() override {
    WindowTest::SetUp();
    Recorder::Reset();
    Vexagen::ActivationHandler = [](Vexagen::CMSWindowBase&) { ++Recorder::activations; };
    Vexagen::DisplayChangeHandler = [](Vexagen::CMSWindowBase&) { ++Recorder::displayChanges; };
    Vexagen::InputHooks().acquire = [](bool on) { Recorder::acquires.push_back(on); };
  }
  // Calls the window procedure directly and returns its answer. The window must be open, because
  // its handle is passed along.
  intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return Vexagen::WindowProc(window.m_hWnd, message, wParam, lParam);
  }
  CDirectDrawWindow window;
};

TEST_F(WindowProcTest, MessageTable) {
  Choose();
  Open(window, 2);
  Vexagen::WindowMessageHook = Recorder::Hook;
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    intptr_t result;
    bool hooked;
  };
  // Rows marked false are answered before the hook sees them. Windows uses the low four bits of a
  // system command itself, so SC_SCREENSAVE + 2 and SC_MONITORPOWER + 1 must be treated like the
  // plain commands; SC_CLOSE goes on to the hook.
  const Case cases[] = {
      {WM_ERASEBKGND, 0, 1, false},
      {WM_ACTIVATE, 1, 0, false},
      {WM_ENTERMENULOOP, 0, 0, false},
      {WM_EXITMENULOOP, 0, 0, false},
      {WM_MOVE, 0, 0, false},
      {WM_SYSCOMMAND, SC_SCREENSAVE, 0, false},
      {WM_SYSCOMMAND, SC_SCREENSAVE + 2, 0, false},
      {WM_SYSCOMMAND, SC_MONITORPOWER + 1, 0, false},
      {WM_SYSCOMMAND, SC_CLOSE, 77, true},
      {WM_USER, 0, 77, true},
      {WM_KEYDOWN, 0x41, 77, true},
  };
  for (const Case& c : cases) {
    Recorder::hooked.clear();
    EXPECT_EQ(Send(c.message, c.wParam), c.result) << std::hex << c.message << " " << c.wParam;
    EXPECT_EQ(Recorder::hooked.size(), c.hooked ? 1u : 0u) << std::hex << c.message;
  }
  // Without the hook, the default procedure answers.
  Vexagen::WindowMessageHook = nullptr;
  EXPECT_EQ(Send(WM_USER), 0);

  // A window that is not (yet) in the window longs gets 0 for the messages that need it.
  SetWindowLong(window.m_hWnd, 0, 0);
  EXPECT_EQ(Send(WM_ACTIVATEAPP, 0), 0);
  // The deactivation found no window object to act on, so the flag is unchanged.
  EXPECT_TRUE(window.m_bActive);
  // Put back because the window is still in use until the fixture destroys it.
  SetWindowLong(window.m_hWnd, 0, reinterpret_cast<intptr_t>(&window));
}

TEST_F(WindowProcTest, CursorMinMaxAndPaint) {
  Choose();
  Open(window, 2);
  SetCursor(IDC_ARROW);
  // While inactive the window leaves the cursor alone; once active it hides it, which shows as
  // cursor 0.
  window.m_bActive = false;
  EXPECT_EQ(Send(WM_SETCURSOR), 0);
  EXPECT_EQ(CurrentCursor(), IDC_ARROW);
  window.m_bActive = true;
  EXPECT_EQ(Send(WM_SETCURSOR), 0);
  EXPECT_EQ(CurrentCursor(), 0);

  Rect frame;
  GetWindowRect(window.m_hWnd, frame);
  MinMaxInfo info;
  EXPECT_EQ(Send(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info)), 0);
  // The largest and the smallest size are both the current frame size, so the window cannot be
  // resized although its style has a thick frame.
  EXPECT_EQ(info.maxSize.x, frame.Width());
  EXPECT_EQ(info.minTrackSize.y, frame.Height());
  EXPECT_EQ(info.maxTrackSize.x, frame.Width());
  window.m_bMinimized = true;
  MinMaxInfo defaults;
  Send(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&defaults));
  EXPECT_EQ(defaults.maxSize.x, 1024);
  // Must be undone before the paint below, because a minimized window presents nothing.
  window.m_bMinimized = false;

  uint64_t before = Screen().PresentCount();
  EXPECT_EQ(Send(WM_PAINT), 0);
  EXPECT_EQ(Screen().PresentCount(), before + 1);
}

TEST_F(WindowProcTest, DisplayChangeOfAWindowedWindow) {
  Choose();
  Open(window, 2);
  uint64_t before = Screen().PresentCount();
  // The cooperative level is in order, so the handler is not called. Only the second message,
  // which meets a wrong mode, calls it, and both together present one frame.
  Send(WM_DISPLAYCHANGE);
  EXPECT_EQ(Recorder::displayChanges, 0);
  InjectDisplayFault(DisplayCall::TestCooperativeLevel, 1, DDERR_WRONGMODE);
  Send(WM_DISPLAYCHANGE);
  EXPECT_EQ(Recorder::displayChanges, 1);
  EXPECT_EQ(Screen().PresentCount(), before + 1);
}

TEST_F(WindowProcTest, CloseDestroysPostsQuitAndTheDispatchEndsTheProgram) {
  // Turns the end of the program into an exception, which lets the test see the exit code and go
  // on.
  testsupport::TerminatorThrows terminator;
  Choose();
  Open(window, 2);
  InjectClose();
  try {
    Vexagen::DXDispatch(Vexagen::DispatchTimer);
    ADD_FAILURE() << "the dispatch went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_FALSE(IsWindow(window.m_hWnd));
}

TEST_F(WindowProcTest, ActivationAcquiresRestoresAndCallsTheHandler) {
  Choose();
  Open(window, 2);
  // The open's own activation happens while opening: nothing but the flag.
  EXPECT_TRUE(window.m_bActive);
  EXPECT_EQ(Recorder::activations, 0);
  EXPECT_TRUE(Recorder::acquires.empty());

  Send(WM_ACTIVATEAPP, 1);  // no change: nothing
  EXPECT_EQ(Recorder::activations, 0);

  Send(WM_ACTIVATEAPP, 0);
  EXPECT_FALSE(window.m_bActive);
  EXPECT_EQ(Recorder::acquires, std::vector<bool>{false});
  EXPECT_EQ(Recorder::activations, 1);
  EXPECT_FALSE(window.IsReady());

  LoseSurfaces();
  // The last argument gives three refusals in a row, so the fourth test succeeds: four calls in
  // all. Only then are the surfaces restored and the handler called.
  InjectDisplayFault(DisplayCall::TestCooperativeLevel, 1, DDERR_EXCLUSIVEMODEALREADYSET, 3);
  int tests = DisplayCallCount(DisplayCall::TestCooperativeLevel);
  Send(WM_ACTIVATEAPP, 1);
  EXPECT_EQ(DisplayCallCount(DisplayCall::TestCooperativeLevel), tests + 4);
  EXPECT_EQ(Recorder::acquires, (std::vector<bool>{false, true}));
  EXPECT_EQ(Recorder::activations, 2);
  EXPECT_FALSE(Vexagen::PrimarySurfaceInterface->Lost());
  EXPECT_TRUE(window.IsReady());
}

TEST_F(WindowProcTest, FullScreenActivationPollsABoundedTimeAndClears) {
  // On virtual time the waits between polls do not hold up the test.
  SetClockMode(ClockMode::Virtual);
  Choose();
  Open(window, 3);
  Send(WM_ACTIVATEAPP, 0);
  // A colour other than black, so that the clear on activation can be seen.
  Vexagen::BackSurfaceInterface->FillRect({0, 0, 640, 480}, 0x1234);
  Send(WM_ACTIVATEAPP, 1);
  EXPECT_EQ(Recorder::activations, 2);
  EXPECT_EQ(Vexagen::BackSurfaceInterface->PixelAt(3, 3), 0u);  // cleared to black

  Send(WM_ACTIVATEAPP, 0);
  InjectDisplayFault(DisplayCall::TestCooperativeLevel, 1, DDERR_NOEXCLUSIVEMODE, -1);
  int tests = DisplayCallCount(DisplayCall::TestCooperativeLevel);
  LoseSurfaces();
  Send(WM_ACTIVATEAPP, 1);
  // Polling stops after kMaxActivationPolls. The window then counts as active, but its surfaces
  // stay lost and the handler is not called.
  EXPECT_EQ(DisplayCallCount(DisplayCall::TestCooperativeLevel),
            tests + Vexagen::kMaxActivationPolls);
  EXPECT_EQ(Recorder::activations, 3);  // the deactivation only
  EXPECT_TRUE(Vexagen::PrimarySurfaceInterface->Lost());
  EXPECT_TRUE(window.m_bActive);
  // The clock mode is global, so it is set back for the tests that follow.
  SetClockMode(ClockMode::Real);
}

// The value -1 means that a hook has not run; the flags passed to Open are not negative.
struct WindowSeen {
  static inline int keyboard = -1, mouse = -1;
  static inline CRect clamp;
};

TEST_F(WindowProcTest, InputGoesThroughTheHooks) {
  Vexagen::InputHooks().openKeyboard = [](CDirectDrawWindow&, int flags) {
    WindowSeen::keyboard = flags;
  };
  Vexagen::InputHooks().openMouse = [](CDirectDrawWindow&, int flags) { WindowSeen::mouse = flags; };
  Vexagen::InputHooks().setMouseClamp = [](const CRect& r) { WindowSeen::clamp = r; };
  Choose();
  // Flags 6 are 2 and 4 together; both input hooks get the whole word, not just one bit.
  Open(window, 6);
  EXPECT_EQ(WindowSeen::keyboard, 6);
  EXPECT_EQ(WindowSeen::mouse, 6);
  // The mouse range is inclusive: 640 by 480 pixels end at 639 and 479.
  EXPECT_EQ(WindowSeen::clamp, CRect(0, 0, 639, 479));
}

}  // namespace
