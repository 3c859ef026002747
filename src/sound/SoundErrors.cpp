// The library's error texts.
#include <cstdio>
#include <cstring>

#include "sound/SoundManager.h"

namespace {

// Turns an error code and its detail into one line of text. SoundErrorText looks the code up in
// kMessages and puts the detail, in hex, where the message has its %x mark. The result sits in one
// static buffer, so the next call overwrites it, and a caller that needs the text for longer must
// copy it.
struct Message {
  int code;
  const char* text;  // "%x" stands for the detail
};

// Use at most one %x per message, since only the first is replaced. The search runs through the
// whole table, so order is free, but if a code were entered twice the last entry would win.
const Message kMessages[] = {
    {-1010, "Sound Manager already Opened. Can't open twice."},
    {-1020, "Sound Manager is not Opened. Can't close."},
    {-1030, "cannot create direct sound object (%x)."},
    {-1040, "cannot set priority level for application and device (%x)."},
    {-1050, "cannot set format for primary buffer (%x)."},
    {-1060, "Sound manager not opened"},
    {-1070, "Primary buffer not allocated"},
    {-1080, "Enumarate device failed (%x)."},
    {-1100, "cant open given sound file."},
    {-1110, "error while reading sound file (%x)."},
    {-1120, "cannot allocate memory for sound (%x)."},
    {-1130, "Really fatal error (%x)."},
    {-1140, "error locking secondary buffer (%x)."},
    {-1150, "error unlocking secondary buffer (%x)."},
    {-1160, "get status failed (%x)."},
    {-1170, "buffer lost (%x)."},
    {-1180, "can't allocate buffer (%x)."},
    {-1190, "can't play sound (%x)."},
    {-1200, "Dialog box failed"},
    {-1210, "stop sound failed (%x)."},
    {-1220, "set volume failed (%x)."},
    {-1230, "set pan failed (%x)."},
    {-1240, "set frequency failed (%x)."},
    {-1250, "set position failed (%x)."},
    {-1260, "set position failed (%x)."},
    {-1270, "directsound object getcaps failed (%x)."},
    {-1280, "getspeaker config failed (%x)."},
    {-1290, "get 3d buffer interface failed (%x)."},
    {-1300, "get property set interface failed (%x)."},
    {-1310, "get property set interface failed (%x)."},
    {-1320, "Sound manager was not opened in 3D mode"},
    {-1330, "get sound notify interface failed (%x)."},
    {-1340, "set notify positions failed (%x)."},
    {-1350, "DirectSound Not initialized."},
    {-1370, "LoadSoundUser user info failed."},
    {-1380, "LoadSoundUser user read failed."},
    {-1390, "No listener exist."},
    {-1400, "Bad system coordinates (%x)."},
    {-1410, "Unsupported DirectSound Version (%x)."},
    {-1420, "Window error (%x)."},
    {-1430, "No DirectSound Installed (%x)."},
    {-1440, "Bad DirectSoundVersion detail (%x)."},
    {-1450, "cannot use percent notification (%x)."},
    {-1460, "cannot create critical section object (%x)."},
    {-1470, "cannot continue the sound (%x)."},
    {-1480, "cannot pause the sound (%x)."},
    {-1490, "cannot get sound buffer format (%x)."},
    {-1500, "cannot get sound buffer caps (%x)."},
    {-1510, "Given instance is now unavailable (%x)."},
};

}  // namespace

const char* SoundErrorText(int code, uint32_t detail) {
  static char text[256];
  // n is the length of the prefix, 25 for code -1140 with its tab. The message is written from
  // there on, cut to what is left of the 256 bytes.
  int n = std::snprintf(text, sizeof text, "SoundManager Error %4d\t", code);
  const char* message = "Undefined error.";
  for (const Message& m : kMessages)
    if (m.code == code) message = m.text;
  const char* mark = std::strstr(message, "%x");
  // Without a mark, as with an unknown code, the detail is left out.
  if (!mark) {
    std::snprintf(text + n, sizeof text - size_t(n), "%s", message);
  } else {
    // The message is passed as data, in two pieces around the mark, and not as the format. Code
    // -1140 with detail 0x10 gives "error locking secondary buffer (10)." after the prefix.
    std::snprintf(text + n, sizeof text - size_t(n), "%.*s%x%s", int(mark - message), message,
                  detail, mark + 2);
  }
  return text;
}
