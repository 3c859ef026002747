/*
 * Drives DirectDraw, Direct3D, window and message queue calls and checks their return codes,
 * pixels and queued messages, along with what the headless backend recorded. The fixture resets
 * the window and display state around each test and creates one DirectDraw object, from which the
 * tests make their surfaces and devices. Presented frames and window changes end up in the
 * backend, where Headless() lets a test read them back. Windows, injected faults, call counts and
 * the backend are reached through free functions rather than the fixture, so a test depends on
 * those resets for a known start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Clock.h"
#include "platform/DirectXErrors.h"
#include "platform/WindowIcon.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Window.h"

namespace {

using namespace platform;

class PlatformDisplayTest : public ::testing::Test {
 protected:
  // Windows and display state are reset before the DirectDraw object is created, so the object
  // starts from the default configuration. A failed ASSERT here makes GoogleTest skip the test
  // body, which therefore may use draw without checking it.
  void SetUp() override {
    ResetWindows();
    ResetDisplaySystem(DefaultDisplayConfig());
    // One test installs a backend of its own that keeps two frames, and TearDown has no matching
    // call, so the choice of backend is put back here.
    SetDisplayBackend(nullptr);
    ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
  }
  // Unless the test released it, draw is still alive while this runs: members of the fixture are
  // destroyed after TearDown. The resets therefore happen under a live DirectDraw object.
  void TearDown() override {
    ResetWindows();
    ResetDisplaySystem(DefaultDisplayConfig());
  }
  // Gives no pixel format, so the surface takes the default one, which is two bytes a pixel in
  // these tests. ASSERT macros need a function returning void, so a failed creation is only
  // recorded and the caller gets whatever s then holds.
  SurfacePtr Plain(uint32_t width, uint32_t height, uint32_t caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = caps;
    SurfacePtr s;
    EXPECT_EQ(draw->CreateSurface(desc, s), DD_OK);
    return s;
  }
  // Notes each message, then leaves the work to the default procedure. The queue test needs that
  // second half, because it expects a dispatched WM_CLOSE to destroy the window.
  static intptr_t Procedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    seen.push_back(message);
    return DefWindowProc(window, message, wParam, lParam);
  }
  // May be called more than once in a test; the class is then registered again under the same name
  // and the result is ignored. The 8 extra bytes are what the window long test reads and writes.
  Window* MakeWindow() {
    WindowClass c;
    c.className = "Test";
    c.procedure = Procedure;
    c.windowExtra = 8;
    RegisterClass(c);
    return CreateWindowEx(0, "Test", "Test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                          480, nullptr, nullptr, nullptr, nullptr);
  }
  // Static because Procedure has no fixture object to reach. SetUp does not empty it, so a test
  // that reads it has to clear it first.
  static inline std::vector<uint32_t> seen;
  DirectDrawPtr draw;
};

TEST_F(PlatformDisplayTest, TheKthCallAnswersTheInjectedCode) {
  // The fault starts at the second call and lasts for two, so calls 2 and 3 fail while 1, 4 and 5
  // succeed.
  InjectDisplayFault(DisplayCall::TestCooperativeLevel, 2, DDERR_WRONGMODE, 2);
  std::vector<int32_t> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(draw->TestCooperativeLevel());
  EXPECT_EQ(answers, (std::vector<int32_t>{DD_OK, DDERR_WRONGMODE, DDERR_WRONGMODE, DD_OK, DD_OK}));
  // Calls answered with an injected code are counted too.
  EXPECT_EQ(DisplayCallCount(DisplayCall::TestCooperativeLevel), 5);
  // The position counts from the injection, not from the first call ever made: five calls have
  // gone by, yet 1 means the very next one. A length of -1 keeps the fault until it is cleared.
  InjectDisplayFault(DisplayCall::TestCooperativeLevel, 1, DDERR_GENERIC, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(draw->TestCooperativeLevel(), DDERR_GENERIC);
  ClearDisplayFaults();
  EXPECT_EQ(draw->TestCooperativeLevel(), DD_OK);
  // Nine calls were made in all, so a count of 1 shows that clearing the faults also restarts the
  // counters.
  EXPECT_EQ(DisplayCallCount(DisplayCall::TestCooperativeLevel), 1);
}

TEST_F(PlatformDisplayTest, ModesNeedTheExclusiveLevelAndAKnownSize) {
  Window* window = MakeWindow();
  EXPECT_EQ(draw->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  EXPECT_EQ(draw->SetDisplayMode(640, 400, 16, 0, 0), DDERR_INVALIDMODE);
  // The size is a known one, and it is the 32-bit depth that gets refused.
  EXPECT_EQ(draw->SetDisplayMode(640, 480, 32, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(draw->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(Headless()->ModeHeight(), 600u);
  DirectDrawPtr other;
  ASSERT_EQ(DirectDrawCreate(nullptr, other), DD_OK);
  // The window is the same one, so the refusal shows that the exclusive level belongs to the
  // DirectDraw object that took it.
  EXPECT_EQ(other->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE),
            DDERR_EXCLUSIVEMODEALREADYSET);
  EXPECT_EQ(draw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  // Going back to the normal level also undoes the mode: the width returns from 800 to the
  // desktop's 1024.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(PlatformDisplayTest, AFlipCopiesTheBackBufferAndPresentsIt) {
  Window* window = MakeWindow();
  draw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
  draw->SetDisplayMode(640, 480, 16, 0, 0);
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 3;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  SurfacePtr primary;
  // Three back buffers are refused and two accepted, with nothing else in the description changed.
  EXPECT_EQ(draw->CreateSurface(desc, primary), DDERR_OUTOFVIDEOMEMORY);
  desc.dwBackBufferCount = 2;
  ASSERT_EQ(draw->CreateSurface(desc, primary), DD_OK);
  SurfacePtr back;
  ASSERT_EQ(primary->GetAttachedSurface({DDSCAPS_BACKBUFFER, 0}, back), DD_OK);
  back->FillRect({0, 0, 640, 480}, 0xBEEF);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The back buffer keeps its pixels after the flip, so the contents are copied and not exchanged.
  // The last pixel of the last row shows that both the fill and the copy reach the far corner.
  EXPECT_EQ(back->PixelAt(639, 479), 0xBEEFu);
  EXPECT_EQ(primary->PixelAt(639, 479), 0xBEEFu);
  const PresentedFrame* frame = Headless()->LastFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 640u);
  // 640 x 480 pixels of two bytes make 614,400 bytes, so the rows are packed with no padding
  // between them.
  EXPECT_EQ(frame->pixels.size(), 640u * 480 * 2);
  EXPECT_EQ(frame->format, R5G6B5());
  // Setting the mode, creating the chain and filling the back buffer present nothing; the flip
  // gives the first frame.
  EXPECT_EQ(frame->sequence, 1u);
  EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);

  LoseSurfaces();
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
  DDSurfaceDesc locked;
  EXPECT_EQ(back->Lock(nullptr, locked, 0), DDERR_SURFACELOST);
  // Restoring goes through the DirectDraw object, and the primary can flip again without being
  // created anew.
  EXPECT_EQ(draw->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
}

TEST_F(PlatformDisplayTest, BlitsClipScaleAndFill) {
  SurfacePtr from = Plain(4, 2);
  SurfacePtr to = Plain(8, 4);
  // Gives each source column its own value, 0x100 to 0x103, so that a copied pixel tells which
  // column it came from. The right edge of a rectangle is exclusive.
  for (uint32_t x = 0; x < 4; ++x) from->FillRect({int32_t(x), 0, int32_t(x) + 1, 2}, 0x100 + x);
  Rect whole{0, 0, 8, 4};
  ASSERT_EQ(to->Blt(&whole, from.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(to->PixelAt(0, 0), 0x100u);
  // The source is doubled in both directions: target column 3 reads source column 3 * 4 / 8 = 1,
  // and column 7 reads column 3.
  EXPECT_EQ(to->PixelAt(3, 3), 0x101u);
  EXPECT_EQ(to->PixelAt(7, 1), 0x103u);
  Rect outside{6, 2, 10, 6};  // clipped to the surface
  ASSERT_EQ(to->Blt(&outside, from.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(to->PixelAt(6, 3), 0x100u);
  // Clipping must not change the scale. The rectangle is 4 wide, so column 7, one step in, reads
  // source column 1. Squeezing the source into the 2 visible columns would read column 2 and give
  // 0x102.
  EXPECT_EQ(to->PixelAt(7, 3), 0x101u);
  DDBltFx fx;
  fx.dwFillColor = 0x7777;
  ASSERT_EQ(to->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(to->PixelAt(5, 2), 0x7777u);
  DDSurfaceDesc locked;
  ASSERT_EQ(to->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(locked.lPitch, 16);
  // A locked surface refuses both a blit and a second lock, and a single Unlock is enough
  // afterwards, so the refused lock was not counted.
  EXPECT_EQ(to->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
  EXPECT_EQ(to->Lock(nullptr, locked, DDLOCK_WAIT), DDERR_SURFACEBUSY);
  EXPECT_EQ(to->Unlock(), DD_OK);
  EXPECT_EQ(to->Unlock(), DDERR_NOTLOCKED);
}

TEST_F(PlatformDisplayTest, RowsAreAlignedAndCompressedSurfacesGiveALinearSize) {
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = 5;
  desc.dwHeight = 3;
  desc.ddpfPixelFormat = RgbFormat(24, 0xFF0000, 0xFF00, 0xFF);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  SurfacePtr s;
  ASSERT_EQ(draw->CreateSurface(desc, s), DD_OK);
  // Five pixels of 3 bytes take 15 bytes, which are rounded up to 16.
  EXPECT_EQ(s->PitchBytes(), 16);

  desc.dwWidth = 16;
  desc.dwHeight = 8;
  // Starts from an empty format so that the bit count and masks of the RGB format above do not
  // stay behind next to the four-character code.
  desc.ddpfPixelFormat = DDPixelFormat{};
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = 'D' | 'X' << 8 | 'T' << 16 | '1' << 24;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  ASSERT_EQ(draw->CreateSurface(desc, s), DD_OK);
  DDSurfaceDesc out;
  ASSERT_EQ(s->GetSurfaceDesc(out), DD_OK);
  EXPECT_TRUE(out.dwFlags & DDSD_LINEARSIZE);
  // DXT1 stores each 4 x 4 block in 8 bytes: 16 x 8 pixels are 4 x 2 blocks, or 64 bytes.
  EXPECT_EQ(out.LinearSize(), 4u * 2 * 8);
}

TEST_F(PlatformDisplayTest, TheRecordingDeviceKeepsEveryCall) {
  Window* window = MakeWindow();
  draw->SetCooperativeLevel(window, DDSCL_NORMAL);
  SurfacePtr target = Plain(64, 32, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  std::shared_ptr<Direct3D> d3d;
  ASSERT_EQ(draw->QueryDirect3D(d3d), DD_OK);
  Guid hal;
  d3d->EnumDevices([&](const D3DDeviceEnumeration& e) {
    // Takes the identifier out of the callback for the CreateDevice calls below. The checks run
    // for every device listed, so one with another name would fail the test.
    hal = *e.guid;
    EXPECT_EQ(e.name, "Direct3D HAL");
    EXPECT_NE(e.hardware->dwFlags, 0u);
    return true;
  });
  DevicePtr device;
  // The surface lacks DDSCAPS_3DDEVICE, which the target was given for this purpose.
  EXPECT_EQ(d3d->CreateDevice(hal, Plain(8, 8), device), DDERR_INVALIDCAPS);
  ASSERT_EQ(d3d->CreateDevice(hal, target, device), DD_OK);
  // The cast is unchecked and relies on the device created here being a RecordingDevice.
  auto& recording = static_cast<RecordingDevice&>(*device);

  EXPECT_EQ(VertexStride(kGameVertexFormat), 40u);
  GameVertex vertices[3] = {};
  vertices[1].sx = 10;
  vertices[2].diffuse = 0xFF00FF00;
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, vertices, 3, 0),
            D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(device->BeginScene(), DD_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  device->SetRenderState(22, 1);
  device->SetTextureStageState(0, 1, 3);
  TexturePtr texture;
  SurfacePtr textureSurface = Plain(8, 8, DDSCAPS_TEXTURE);
  ASSERT_EQ(textureSurface->QueryTexture(texture), DD_OK);
  device->SetTexture(0, texture);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1, vertices, 3, 0),
            D3DERR_INVALIDVERTEXFORMAT);
  EXPECT_EQ(device->DrawPrimitive(9, kGameVertexFormat, vertices, 3, 0),
            D3DERR_INVALIDPRIMITIVETYPE);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, vertices, 3, 0), DD_OK);
  // Three vertices allow indices 0 to 2, so the last one points just past the array.
  uint16_t bad[3] = {0, 1, 3};
  EXPECT_EQ(
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, vertices, 3, bad, 3, 0),
      DDERR_INVALIDPARAMS);
  ASSERT_EQ(device->EndScene(), DD_OK);

  const auto& calls = recording.Calls();
  // The six are BeginScene, the render state, the stage state, the texture, one draw and EndScene.
  // The three refused draws, the refused indexed draw and the second BeginScene leave no record.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].kind, DeviceCall::SetRenderState);
  EXPECT_EQ(calls[1].a, 22u);
  EXPECT_EQ(calls[2].c, 3u);
  EXPECT_EQ(calls[3].texture, texture.get());
  EXPECT_EQ(calls[4].kind, DeviceCall::DrawPrimitive);
  EXPECT_EQ(calls[4].b, kGameVertexFormat);
  // Three vertices of 40 bytes each, kept byte for byte in the record.
  ASSERT_EQ(calls[4].vertices.size(), 120u);
  EXPECT_EQ(std::memcmp(calls[4].vertices.data(), vertices, 120), 0);
  EXPECT_EQ(recording.Scenes(), 1u);
  uint32_t value = 0;
  device->GetRenderState(22, value);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(recording.Texture(0), texture.get());

  // Viewport clears fill the target with the colour packed in its format.
  ViewportPtr viewport;
  ASSERT_EQ(d3d->CreateViewport(viewport), DD_OK);
  D3DViewport2 v;
  // A viewport has to be added to a device before it accepts its settings.
  EXPECT_EQ(viewport->SetViewport2(v), D3DERR_VIEWPORTHASNODEVICE);
  ASSERT_EQ(device->AddViewport(viewport), DD_OK);
  // One pixel wider and higher than the 64 x 32 target, so the clear has to be clipped.
  D3DRect rect{0, 0, 65, 33};
  ASSERT_EQ(viewport->Clear2(1, &rect, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), DD_OK);
  // Full red shrinks from 8 bits to the 5 top bits of a 16-bit pixel: 0x1F << 11 = 0xF800.
  EXPECT_EQ(target->PixelAt(63, 31), 0xF800u);
  EXPECT_EQ(viewport->Clear2(1, &rect, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_ZBUFFER_NOTPRESENT);
}

TEST_F(PlatformDisplayTest, TheMessageQueue) {
  seen.clear();
  Window* window = MakeWindow();
  ASSERT_NE(window, nullptr);
  // WM_CREATE reaches the procedure during CreateWindowEx itself, before any message has been read
  // from the queue.
  EXPECT_EQ(seen.front(), WM_CREATE);
  PostMessage(window, WM_USER, 1, 2);
  PostQuitMessage(3);
  PostMessage(window, WM_USER + 1, 0, 0);
  Msg msg;
  // PM_NOREMOVE leaves the message queued, which is why the GetMessage below returns the same one.
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_TRUE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 1u);
  seen.clear();
  DispatchMessage(msg);
  EXPECT_EQ(seen, std::vector<uint32_t>{WM_USER});
  EXPECT_TRUE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 1);
  // The quit message comes after the others.
  EXPECT_FALSE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // The quit message is handed out once; afterwards the queue is empty.
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));

  InjectActivation(false);
  InjectSize(SIZE_MINIMIZED, 0, 0);
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_ACTIVATEAPP);
  EXPECT_EQ(msg.wParam, 0u);
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_SIZE);
  EXPECT_EQ(msg.wParam, SIZE_MINIMIZED);

  // Events queued for the headless backend are posted when the queue is read.
  Headless()->QueueEvent([] { InjectClose(); });
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  // The default procedure answers WM_CLOSE by destroying the window, and the backend is told of
  // it.
  DispatchMessage(msg);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(Headless()->LastWindowState().destroyed);
}

// The backend hears of the icon the program gives its window, and keeps hearing it with the
// window's other changes, so that a window shown later is shown with it.
TEST_F(PlatformDisplayTest, TheIconGivenToAWindowReachesTheBackend) {
  Window* window = MakeWindow();
  EXPECT_EQ(Headless()->LastWindowState().icon, 0);
  EXPECT_EQ(SetWindowIcon(window, true, 102), 0);
  EXPECT_EQ(Headless()->LastWindowState().window, window);
  EXPECT_EQ(Headless()->LastWindowState().icon, 102);
  EXPECT_EQ(SetWindowIcon(window, true, 7), -1);  // no such resource: nothing changes
  EXPECT_EQ(Headless()->LastWindowState().icon, 102);
  ShowWindow(window, 1);
  EXPECT_TRUE(Headless()->LastWindowState().visible);
  EXPECT_EQ(Headless()->LastWindowState().icon, 102);
  // Not a window of the list: recorded, and nothing is shown.
  int other = 0;
  EXPECT_EQ(SetWindowIcon(&other, true, 102), 0);
  EXPECT_EQ(Headless()->LastWindowState().window, window);
  // The record was made under the address of a local variable, which may be used again once the
  // test ends, so it has to be dropped here.
  ForgetWindowIcons(&other);
  ForgetWindowIcons(window);
}

TEST_F(PlatformDisplayTest, WindowLongsHoldWholePointers) {
  Window* window = MakeWindow();
  int object = 0;
  // The offset is 4 although a pointer may take 8 bytes, which would run past the 8 extra bytes.
  // Offset 0 still reads 0 below, so the wide value does not spill into its neighbour.
  SetWindowLong(window, 4, reinterpret_cast<intptr_t>(&object));
  EXPECT_EQ(GetWindowLong(window, 4), reinterpret_cast<intptr_t>(&object));
  EXPECT_EQ(GetWindowLong(window, 0), 0);
  EXPECT_EQ(GetWindowLong(window, 8), 0);  // beyond the 8 extra bytes
  EXPECT_EQ(SetWindowLong(window, 8, 5), 0);
}

TEST_F(PlatformDisplayTest, TheHeadlessBackendKeepsTheNewestFrames) {
  SetDisplayBackend(std::make_unique<HeadlessDisplay>(2));
  for (uint8_t i = 1; i <= 3; ++i) {
    PresentedFrame frame;
    frame.width = 1;
    frame.height = 1;
    frame.pixels = {i, 0};
    DisplayBackend().Present(frame);
  }
  // Counts every frame presented, including the one dropped to stay within the limit of two.
  EXPECT_EQ(Headless()->PresentCount(), 3u);
  ASSERT_EQ(Headless()->Frames().size(), 2u);
  // Of frames 1, 2 and 3 the oldest goes, which leaves 2 in front. Sequence numbers run on
  // regardless.
  EXPECT_EQ(Headless()->Frames().front().pixels[0], 2);
  EXPECT_EQ(Headless()->LastFrame()->sequence, 3u);
}

TEST_F(PlatformDisplayTest, ThePrimaryReportsItsBackBufferCount) {
  struct Case {
    const char* name;
    bool fullScreen;
    uint32_t backBuffers;  // 0: no flip chain
  };
  const Case cases[] = {{"flip chain of 2", true, 2}, {"windowed", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window* window = MakeWindow();
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (c.fullScreen) {
      ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
      desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
      desc.dwBackBufferCount = c.backBuffers;
      desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    } else {
      ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    }
    SurfacePtr primary;
    ASSERT_EQ(draw->CreateSurface(desc, primary), DD_OK);
    DDSurfaceDesc read;
    // A value no case expects, so that the windowed case proves a 0 was written and not merely
    // left there.
    read.dwBackBufferCount = 99;
    ASSERT_EQ(primary->GetSurfaceDesc(read), DD_OK);
    EXPECT_TRUE(read.dwFlags & DDSD_BACKBUFFERCOUNT);
    EXPECT_EQ(read.dwBackBufferCount, c.backBuffers);
    // Gives up the exclusive level before the next case makes its own window and primary.
    draw->SetCooperativeLevel(window, DDSCL_NORMAL);
  }
}

TEST_F(PlatformDisplayTest, SwitchingToTheSystemSurfaceCanBeRefused) {
  EXPECT_EQ(draw->FlipToGDISurface(), DD_OK);
  InjectDisplayFault(DisplayCall::FlipToGDISurface, 1, DDERR_NOTFOUND);
  EXPECT_EQ(draw->FlipToGDISurface(), DDERR_NOTFOUND);
  // The call before the injection is still in the count, so injecting a fault does not restart it.
  EXPECT_EQ(DisplayCallCount(DisplayCall::FlipToGDISurface), 2);
}

TEST_F(PlatformDisplayTest, ReleasingTheExclusiveOwnerGivesTheDisplayBack) {
  Window* window = MakeWindow();
  ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  ASSERT_EQ(draw->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  // Drops the reference without going back to the normal level first; the release alone has to
  // restore the desktop and free the exclusive level.
  draw.reset();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  DirectDrawPtr next;
  ASSERT_EQ(DirectDrawCreate(nullptr, next), DD_OK);
  EXPECT_EQ(next->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  EXPECT_EQ(next->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  next->SetCooperativeLevel(window, DDSCL_NORMAL);
}

TEST_F(PlatformDisplayTest, ThePointerHidesBelowZero) {
  EXPECT_EQ(CursorShowCount(), 0);
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  // Each call returns the new count. Two hides need two shows, so after one show the pointer is
  // still hidden at -1.
  EXPECT_EQ(ShowCursor(true), -1);
  ResetWindows();
  EXPECT_EQ(CursorShowCount(), 0);
}

TEST_F(PlatformDisplayTest, EachHeadlessFrameMovesTheVirtualClockOneFrame) {
  // The clock mode is put back before the checks, and no ASSERT stands in between that could leave
  // the test early with the virtual clock on.
  ClockMode mode = GetClockMode();
  SetClockMode(ClockMode::Virtual);
  ResetVirtualClock(0);
  PresentedFrame frame;
  DisplayBackend().Present(frame);
  DisplayBackend().Present(frame);
  uint64_t now = QueryPerformanceCounter();
  SetClockMode(mode);
  // Two 60 Hz frames (16,667 microseconds each) and the tick of the read.
  EXPECT_GE(now, 2u * 16667);
  EXPECT_LE(now, 2u * 16667 + 1);
}

}  // namespace
