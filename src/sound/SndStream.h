#pragma once
// CSndStream: the two streamed sound channels that play .apc voices and music, plain or placed
// in 3D, with volume fades. A channel owns its file and a decoder state and hands the sound
// library a stream whose callbacks open, read, position and close that file; the library refills
// its ring through them on its notification thread (a multimedia timer in the 3D modes, a worker
// thread in 2D). While a stream is open only those callbacks touch the file, the read buffer and
// the decoder, so a channel needs no lock; deleting a channel closes its stream first.
//
// Every frame CSndStream::Run advances the fades (50 volume units a second) and notices the
// streams that have ended.
#include <cstdint>
#include <memory>

#include "common/File.h"
#include "common/Strn.h"
#include "sound/Adpcm.h"
#include "sound/SoundManager.h"

class CVector;

class CSndStream {
 public:
  static constexpr int kChannels = 2;

  // Channel states, read by callers (playing = 2).
  enum State : int32_t { kNew = 0, kStopped = 1, kPlaying = 2, kPaused = 3 };
  // Fade modes.
  enum Fade : int32_t { kNoFade = 0, kFadePause = 1, kFadeStop = 2, kFadeVolume = 4 };

  class CChannel {
   public:
    CChannel(const char* name, int32_t loops, int32_t volume, int32_t flags);
    virtual ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    virtual void Open();  // ready: stopped
    virtual bool Run(double elapsed);
    virtual bool Play(bool fade);
    virtual bool Position(const CVector&, bool) { return false; }
    virtual bool Distances(float, float, bool) { return false; }
    virtual bool Apply3D() { return false; }
    bool Pause(bool fade);
    bool Stop(bool fade);
    bool SetVolume(int32_t volume, bool fade);

    // The stream's callbacks (user data: the channel).
    bool OpenADPCM(const char* name, uint32_t* pcmSize, uint32_t* rate, uint32_t* bits,
                   uint32_t* channels);
    bool ReadADPCM(void* destination, uint32_t bytes);
    int32_t SeekADPCM(int32_t offset, int origin);  // origins 1 start, 2 current, 4 end
    bool CloseADPCM();

    int32_t m_nVolume;
    int32_t m_nLoops;  // 1 once; any other value loops, counted down at each end while above 0
    int32_t m_nFlags;  // bit 0: placed in 3D
    CStrn m_Name;
    float m_fFadeStart = 0.0f;
    float m_fFadeTarget = 0.0f;
    float m_fVolume = 0.0f;  // the volume last given to the library
    int32_t m_nState = kNew;
    int32_t m_nFadeMode = kNoFade;
    StreamRecord* m_pStream = nullptr;
    CFile m_File;
    int32_t m_nChannels = 0;
    int32_t m_nBytesPerFrame = 0;
    std::unique_ptr<uint8_t[]> m_pReadBuffer;  // codes read ahead of the decoder
    uint32_t m_nReadCapacity = 0;  // 32 KB when the stream opens, grown to the largest read
    uint32_t m_nReadStart = 0;     // the next code byte in the buffer
    uint32_t m_nReadEnd = 0;       // the end of the bytes held
    uint32_t m_nFileLength = 0;
    bool m_bDecoderInit = false;
    uint8_t m_Header[ADPCM_HEADER_SIZE] = {};
    AdpcmStreamData m_Decoder = {};

   protected:
    // Opens the library stream (3D with params) at the current volume.
    bool OpenStream(Params3D* params);
    // At least need code bytes held in the read buffer; false when the file cannot give them.
    bool FillReadBuffer(uint32_t need);
    // The volume a play starts at: the channel's, or 0 with a fade up to it.
    void StartVolume(bool fade);
    // Continues a paused stream at the current volume.
    void Resume();
    // The stream closed, or nothing when there is none.
    void CloseStream();
  };

  class CChannel3D : public CChannel {
   public:
    CChannel3D(const char* name, int32_t loops, int32_t volume, int32_t flags,
               const CVector* position, float minDistance, float maxDistance);
    ~CChannel3D() override;

    void Open() override;
    bool Run(double elapsed) override;
    bool Play(bool fade) override;
    bool Position(const CVector& position, bool apply) override;
    bool Distances(float minDistance, float maxDistance, bool apply) override;
    bool Apply3D() override;

    std::unique_ptr<Params3D> m_pParams;  // none unless the sound manager is in 3D mode
  };

  // Starts the codec and the two slots once the sound device is open; true when they are ready.
  static bool Initialize();
  // Releases every channel and clears the initialised flag, so Initialize may run again (after
  // a device change); the next Run counts from 0 again.
  static void Exit();
  static bool IsInitialized() { return m_bInitialized; }

  // A channel in slot n (free), ready to play name; position is read by 3D channels only.
  static bool InitChannel(uint32_t n, const char* name, int32_t loops, int32_t volume,
                          int32_t flags, const CVector* position);
  // The frame step: fades and the ends of streams.
  static bool Run();
  static void PlayAll(bool fade);
  static void PauseAll(bool fade);
  static void ReleaseAll();

  static CChannel* GetChannel(uint32_t n);
  static int32_t GetFreeChannel();  // -1 when both are taken or nothing is initialised
  static bool PlayChannel(uint32_t n, bool fade);
  static bool PauseChannel(uint32_t n, bool fade);
  static bool StopChannel(uint32_t n, bool fade);
  static bool SetChannelVolume(uint32_t n, int32_t volume, bool fade);
  static bool ReleaseChannel(uint32_t n);
  static bool IsChannelPlaying(uint32_t n);
  static int32_t GetChannelVolume(uint32_t n);

 private:
  static CChannel* m_pChannels[kChannels];
  static bool m_bInitialized;
  static double m_dLastTime;
  static double m_dLastElapsed;  // -1 before the first run
};
