#pragma once
// The shell's side of the options screen: its settings, its configuration file, the sound folder
// and the front end's music task.
namespace ui {
class IOptionsShell;
}

// The adapter over the shell's settings (CConfig) and the "MusicTask" task.
ui::IOptionsShell& OptionsShellService();
