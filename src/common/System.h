#pragma once
// Thin helpers over the system's services, as free functions on plain types. Failures come back
// as results; a required pointer that is null is an assertion failure.
#include <cstdint>
#include <functional>

#include "platform/Registry.h"
#include "platform/display/DeviceContext.h"

// ---------------------------------------------------------------------------------------------
// Message boxes
//
// Each formats its text printf-style into 1024 characters, switches the display to its GDI
// surface so the box shows over a full-screen display, and shows the box. Text that comes from
// outside (file names, data) is passed as the argument of "%s", never as the format.

int ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));    // error icon, OK
int ErrorBoxW(const char16_t* format, ...);                                     // error icon, OK
int WarningBox(const char* format, ...) __attribute__((format(printf, 1, 2)));  // warning, OK
// Warning icon, OK and Cancel: the button chosen (platform::IDOK or platform::IDCANCEL).
int WarningBoxW(const char16_t* format, ...);

// The display's switch to its GDI surface, installed by the display once it exists; by default
// (no display yet) nothing happens. An empty function restores the default.
using FlipToGDIHook = std::function<bool()>;
void SetFlipToGDIHook(FlipToGDIHook hook);

// Hides the mouse pointer over the display: lowers its display count and takes the pointer away.
void HideMouseCursor();

// ---------------------------------------------------------------------------------------------
// Text conversions (Windows-1252 <-> UTF-16)
//
// Both convert the whole text with its terminating zero into the destination and force the last
// character written to zero; they return the characters written, zero included (0 when nothing
// was written). A destination too small for the text is an assertion failure. A non-null
// destination of size 0 gives 0; a null destination gives the size the text needs.

int WideToNarrow(char* destination, const char16_t* wide, int size);
int NarrowToWide(char16_t* destination, const char* narrow, int size);

class CNodeList;

// ---------------------------------------------------------------------------------------------
// Fonts and text on device contexts. Narrow texts are Windows-1252. The results are true when the
// call succeeded.

// Adds the font file `name` first when `loadFile` (a file that cannot be added gives the warning
// "Unable to load font '%s %u'..." unless `quiet`), then creates the font of face `name`: the
// height, weight 700 when bold else 400, smoothed (antialiased) when `smooth`. A face that no
// added file gives falls back to the system font, then to the built-in bitmap font. Null on
// failure, after the trace "** WARNING: unable to create font '%s %u'..." and the removal of the
// file it added.
platform::Font* CreateGdiFont(const char* name, int height, bool loadFile, bool bold, bool italic,
                              bool underline, bool strikeOut, bool smooth, bool quiet);
// Deletes the font and, when `unload`, removes the font file `file`.
bool DeleteGdiFont(platform::Font* font, const char* file, bool unload);

bool GdiTextOut(platform::DeviceContext* dc, int x, int y, const char* text);
bool GdiTextOut(platform::DeviceContext* dc, int x, int y, const char16_t* text);
bool GdiTextOutClipped(platform::DeviceContext* dc, int x, int y, const platform::Rect& rect,
                       const char* text);
bool GdiTextOutClipped(platform::DeviceContext* dc, int x, int y, const platform::Rect& rect,
                       const char16_t* text);
// Draws the text in the rectangle with the platform::DT_ format flags; a clip rectangle that is
// not all zeros clips the drawing for this call. The height of the text, 0 on failure.
int GdiDrawText(platform::DeviceContext* dc, const char* text, platform::Rect& rect,
                const platform::Rect& clip, uint32_t format);

// A device context on the back buffer, null (and the trace "ERREUR  _GetDC  Hr= %x \n") when
// none can be had; and its release.
platform::DeviceContext* GetSurfaceDC();
void ReleaseSurfaceDC(platform::DeviceContext* dc);
// The back buffer's surface, installed by the display once it exists; by default none. An empty
// function restores the default.
using SurfaceDCSource = std::function<platform::DirectDrawSurface*()>;
void SetSurfaceDCSource(SurfaceDCSource source);

platform::DeviceContext* CreateDisplayIC();
bool GdiDeleteDC(platform::DeviceContext* dc);
platform::GdiObject* GdiSelectObject(platform::DeviceContext* dc, platform::GdiObject* object);
// Colours are 0xRRGGBB words (the top byte ignored).
bool GdiSetTextColor(platform::DeviceContext* dc, uint32_t colour);
bool GdiSetBkColor(platform::DeviceContext* dc, uint32_t colour);
bool GdiSetBkMode(platform::DeviceContext* dc, bool transparent);
bool GdiGetTextExtent(platform::DeviceContext* dc, const char* text, platform::Size& size);
bool GdiGetTextExtent(platform::DeviceContext* dc, const char16_t* text, platform::Size& size);
bool GdiGetCharWidths(platform::DeviceContext* dc, char character, platform::AbcWidths& widths);
// The same for a wide character (a surrogate stands for itself).
bool GdiGetCharWidths(platform::DeviceContext* dc, char16_t character, platform::AbcWidths& widths);
// Right-to-left reading with right alignment (on), or neither (off).
bool GdiSetRtlReading(platform::DeviceContext* dc, bool on);

// ---------------------------------------------------------------------------------------------
// Profile (.ini) files. Paths are the game's own (resolved by the platform).
int IniReadInt(const char* file, const char* section, const char* key, int defaultValue);
// The value, true; when the value fills the buffer it is taken as cut: the default (null: the
// empty text), cut to size - 1, and false.
bool IniReadString(const char* file, const char* section, const char* key, char* buffer,
                   uint32_t size, const char* defaultText);
bool IniWriteInt(const char* file, const char* section, const char* key, int value);
bool IniWriteString(const char* file, const char* section, const char* key, const char* text);

// ---------------------------------------------------------------------------------------------
// The registry, below HKEY_CURRENT_USER\software\<company>\<product>; keys are created when
// missing and every key opened is closed again. The two Open functions give a key the caller
// closes (platform::RegCloseKey), 0 on failure.
platform::RegKey RegOpenAppKey(const char* company, const char* product);
platform::RegKey RegOpenAppSubKey(const char* company, const char* product, const char* subKey);
int RegReadInt(const char* company, const char* product, const char* subKey, const char* name,
               int defaultValue);
// The text and true; missing or not text: the default (null: empty), false; longer than the
// buffer: its first size - 1 characters, false. The buffer always ends with a zero.
bool RegReadString(const char* company, const char* product, const char* subKey, const char* name,
                   char* buffer, uint32_t size, const char* defaultText);
bool RegWriteInt(const char* company, const char* product, const char* subKey, const char* name,
                 int value);
// A null text deletes the value (the key stays).
bool RegWriteString(const char* company, const char* product, const char* subKey,
                    const char* name, const char* text);
// "Path" of HKEY_LOCAL_MACHINE\software\Microsoft\windows\CurrentVersion\App Paths\<exe name>.
bool RegGetAppPath(const char* exeName, char* buffer, uint32_t size);

// ---------------------------------------------------------------------------------------------
// Files, folders and drives.
bool CreateDir(const char* path);
bool IsDirectory(const char* path);
// Appends a CNode named after each match (not "." or "..", not folders when filesOnly); false
// when nothing matches.
bool ListFiles(const char* pattern, bool filesOnly, CNodeList* list);
// root receives "D:\" (4 characters with the zero), or the empty text when there is none.
bool FindCdDrive(char* root);
bool FindDriveByVolume(const char* label, char* root, bool cdRomOnly);
bool IsCdDrive(const char* path);
bool IsRemovableDrive(const char* path);
// The volume label, without any system box, even for an empty drive.
bool GetVolumeName(const char* root, char* buffer, uint32_t size);
// The folder of a file with its trailing backslash.
bool GetFullDirectory(const char* file, char* buffer, uint32_t size);
bool CopyFileNormal(const char* source, const char* destination);
void SleepMs(uint32_t milliseconds);

// ---------------------------------------------------------------------------------------------
// Date and time.
void GetUtcTime(int& dayOfWeek, int& day, int& month, int& year, int& hour, int& minute,
                int& second);
bool FormatLocalDate(int dayOfWeek, int day, int month, int year, int hour, int minute, int second,
                     char* buffer, int size);
bool FormatLocalTime(int dayOfWeek, int day, int month, int year, int hour, int minute, int second,
                     char* buffer, int size);

// ---------------------------------------------------------------------------------------------
// Instance, window, platform.
bool IsAlreadyRunning(const char* name);
void ReleaseInstanceMarker();
bool SetWindowIconBig(const void* instance, const void* window);
// 0 unknown, 1 Win32s, 2 Windows 95 OS/R1, 3 OS/R2, 4 Windows 98+, 5 Windows 2000, 6 NT.
int GetHostPlatform();
