#pragma once
// The installed DirectX version, found before the entry function runs.
namespace Vexagen {

// 0 = none, 0x100, 0x200, 0x300, 0x500, 0x600, 0x601 (6.1) or 0x700.
extern int DirectXVersion;

// Probes the system step by step; the first step that fails fixes the answer.
int DetectDirectXVersion();

}  // namespace Vexagen
