/*
 * Ties one stream channel to the life of a task. Init claims the channel, Run drives the stream
 * manager on each call, and Stop only asks for the fade. The channel goes back to the manager
 * inside Run, so the owner must keep calling Run after Stop until finished is set.
 */
#include "app/MusicTask.h"

#include "common/Log.h"
#include "sound/SndStream.h"

CMusicTask::CMusicTask(const char* folder, const char* name, int32_t vol)
    : GTask("MusicTask", -1, 100, 100), volume(vol) {
  path = folder;
  path += name;
  path += ".APC";
}

bool CMusicTask::Init() {
  if (!CSndStream::IsInitialized()) {
    // A machine without sound starts without a stream manager: the menu is then silent.
    Trace(
        "** WARNING: CMusicTask::Init() : pas de gestionnaire de stream, '%s' ne sera pas "
        "jou\xE9...\n",
        path.GetBuffer());
    return true;
  }
  channel = CSndStream::GetFreeChannel();
  if (channel < 0) FatalError("Impossible d'allouer un canal de stream !");
  CSndStream::InitChannel(uint32_t(channel), path, 0, volume, 0, nullptr);
  CSndStream::PlayChannel(uint32_t(channel), true);
  return true;
}

int CMusicTask::Run() {
  // Comes before the early return, because the fade that a pending stop waits for advances here.
  CSndStream::Run();
  if (!stopRequested || finished) return 1;
  // Without a channel there is no fade to wait for, so the first Run after Stop finishes the task.
  if (!CSndStream::IsInitialized() || channel < 0) {
    finished = true;
    return 1;
  }
  CSndStream::CChannel* c = CSndStream::GetChannel(uint32_t(channel));
  if (c != nullptr && c->m_nState == CSndStream::kPlaying) return 1;  // still fading out
  CSndStream::ReleaseChannel(uint32_t(channel));
  finished = true;
  return 1;
}

void CMusicTask::Stop() {
  if (CSndStream::IsInitialized() && channel >= 0) CSndStream::StopChannel(uint32_t(channel), true);
  stopRequested = true;
}

bool CMusicTask::SetVolume(uint32_t vol, bool fade) {
  if (!CSndStream::IsInitialized() || channel < 0) return false;
  return CSndStream::SetChannelVolume(uint32_t(channel), int32_t(vol), fade);
}
