#pragma once
// CSoundMan: the game's sound manager over the sound library. It owns the library's manager
// object and the table of sound devices, opens one device (3D hardware, 3D emulation or 2D),
// keeps the listener on the camera and offers sound sessions: sets of .wav sounds shared by
// name, played in 2D or 3D, grouped, stopped and released together.
//
// Main thread only: the library's notification threads never call back into it.
#include <cstdint>
#include <memory>

#include "common/File.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "sound/SoundManager.h"

class CFrame;
class CVector;

// The [Sound] settings the shell reads from the ini file and the player's profile and fills in
// here (0..100, 100 until it does). The sound manager scales effect volumes by General and
// Bruitage; the shell and the engines scale voices and music by General, Voices and Musique.
struct CSoundSettings {
  int32_t General = 100;
  int32_t Voices = 100;
  int32_t Musique = 100;
  int32_t Bruitage = 100;
  bool Inversion = false;
};
CSoundSettings& SoundSettings();

class CSoundMan {
 public:
  // One enumerated device.
  class CDevice {
   public:
    CStrn m_Description;
    CStrn m_Module;
    bool m_bHas3DHardware = false;  // its hardware 3D buffer count is not zero
    bool m_bCertified = false;      // capability flag 0x40
    bool m_b16BitPrimary = false;   // capability flag 0x8
    bool m_bStereoPrimary = false;  // capability flag 0x2
  };

  // A .wav sound's data, shared by name in a session. The data word counts the sounds using it;
  // the flag byte is the loaded flag.
  class CSndBuffer : public CDataNode {
   public:
    CSndBuffer(const char* name, int32_t id);
    ~CSndBuffer() override;

    // Loads folder + name + ".wav". A failure warns with a box unless quiet (then it only traces).
    bool Load(const char* folder, bool quiet);
    // Mode 1 loops, any other plays once; both with the play parameters.
    bool Play(int mode, int* instance);
    bool Play3D(int mode, Params3D* params, int* instance);

    bool IsLoaded() const { return m_bFlag != 0; }
    int32_t RefCount() const { return m_nData; }
    SoundRecord* Record() const { return m_pRecord.get(); }

    // The library's data callbacks (user data: the buffer).
    bool OpenWAV(const char* path, uint32_t* size, uint32_t* rate, uint32_t* bits,
                 uint32_t* channels);
    bool ReadWAV(void* destination, uint32_t bytes);
    bool CloseWAV();

   private:
    std::unique_ptr<SoundRecord> m_pRecord;
    CFile m_File;
  };

  // A sound of a session: a counted reference to its buffer and the library instance that plays
  // it (-1 for none).
  class CSound : public CNode {
   public:
    CSound(CSndBuffer* buffer, const char* name, int32_t id);
    ~CSound() override;

    virtual bool Play(int mode);  // mode 1 loops
    virtual bool Apply3D() { return false; }

    // Stores the volume; a playing instance takes volume x General x Bruitage / 10000.
    void SetVolume(int volume);
    bool Stop();
    bool Pause();
    bool Resume();
    bool IsPlaying();

    CSndBuffer* m_pBuffer;
    int m_nInstance = -1;
    int m_nVolume = 100;
    int m_nPan = 0;

   protected:
    // A library call on the instance: an instance the library reports as finished (-1510) is
    // forgotten, so a later call cannot reach a buffer that another sound has taken since.
    bool InstanceResult(int result);
  };

  class CSound3D : public CSound {
   public:
    CSound3D(CSndBuffer* buffer, const char* name, int32_t id, float minDistance,
             float maxDistance);
    ~CSound3D() override;

    bool Play(int mode) override;
    bool Apply3D() override;
    bool Position(const CVector& position, bool apply);
    bool Distances(float minDistance, float maxDistance, bool apply);

    std::unique_ptr<Params3D> m_pParams;  // none unless the device is open in 3D mode
  };

  // A set of sounds owned by a game object.
  class CSndSession {
   public:
    class CGroup : public CNode {
     public:
      CGroup(const char* name, int32_t id) : CNode(name, id) {}
      ~CGroup() override;
      CNodeList m_Sounds;
    };

    CSndSession() = default;
    CSndSession(const char* folder, const char* fallback = "")
        : m_Folder(folder), m_Fallback(fallback) {}
    ~CSndSession();
    CSndSession(const CSndSession&) = delete;
    CSndSession& operator=(const CSndSession&) = delete;

    // The buffer of that name (case ignored), else a new one loaded from the primary folder
    // (quietly), then from the fallback folder; null when no load succeeded.
    CSndBuffer* GetBuffer(const char* name, int32_t id, bool quiet);
    CSound* AddSound(const char* name, int32_t id, bool quiet);
    CSound3D* AddSound3D(const char* name, int32_t id, bool quiet);
    CSound* AddSound(int32_t group, const char* name, int32_t id, bool quiet);
    CSound3D* AddSound3D(int32_t group, const char* name, int32_t id, bool quiet);
    bool Rem(int32_t id);
    // Removes that very sound (outside the groups), for callers whose sounds share an id; false
    // when the session does not hold it.
    bool RemSound(CSound* sound);
    void StopAll();
    bool AddGroup(const char* name, int32_t id);
    bool RemGroup(int32_t id);
    bool StopGroup(int32_t id);

    CStrn m_Folder;
    CStrn m_Fallback;
    CNodeList m_Buffers;
    CNodeList m_Sounds;
    CNodeList m_Groups;

   private:
    // A new sound (placed: 3D) appended to list; null after the warning (naming the group when
    // there is one) when its buffer cannot be had.
    CSound* NewSound(CNodeList& list, const int32_t* group, bool placed, const char* name,
                     int32_t id, bool quiet);
    // The sounds of a group; null after the warning of AddSound or AddSound3D.
    CNodeList* GroupSounds(int32_t group, bool placed, const char* name, int32_t id);
    // Unlinks and deletes a sound, and its buffer once no sound uses it.
    void DeleteSound(CNodeList& list, CSound* sound);
  };

  static bool Initialize(float minDistance, float maxDistance, float rolloff);
  static void Terminate();
  static bool OpenDevice(platform::Window* window, int32_t device, bool want3D);
  static void CloseDevice();
  static void SetReverseStereo(bool flag);
  static bool ListenerRolloff(float rolloff, bool commit);
  static bool SetListener(CFrame* frame, bool commit);
  static bool Commit3D();

  static int32_t GetDeviceCount() { return m_nDevices; }
  static CDevice* GetDevice(int32_t n);
  static SoundManager* GetSoundManager();  // asserts open
  static bool IsOpen() { return m_bOpen; }
  static bool Is3D() { return m_b3D; }
  static bool IsInitialized() { return m_pSoundManager != nullptr; }
  static const CStrn& GetDeviceName() { return m_DeviceName; }
  static const CStrn& GetLastError() { return m_LastError; }
  static float DefaultMinDistance() { return m_fMinDistance; }
  static float DefaultMaxDistance() { return m_fMaxDistance; }
  static float DefaultRolloff() { return m_fRolloff; }
  static bool ReverseStereo() { return m_bReverseStereo; }

  static bool m_Emulated;  // the device last opened has no 3D hardware

 private:
  static SoundManager* m_pSoundManager;
  static bool m_bOpen;
  static bool m_b3D;
  static bool m_bReverseStereo;
  static int32_t m_nDevices;
  static CDevice** m_ppDevices;
  static CStrn m_DeviceName;
  static CStrn m_LastError;
  static float m_fMinDistance;
  static float m_fMaxDistance;
  static float m_fRolloff;
};
