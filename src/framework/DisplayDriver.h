#pragma once
// The display-driver choice: refuses a DirectX older than 6.0, selects the DirectDraw driver
// (and the Direct3D device) by name and writes what it chose, with the display modes and the
// z-buffer formats, to the debug output stream.

// True when a driver of that name (exact, case-sensitive; null is the empty name) was found and
// selected; false, with nothing logged, when none has it. The first of two same-named drivers
// wins. Below DirectX 6.0 it shows "Requires Direct X 6.0..." and ends the program with code 1.
bool SelectDisplayDriver(const char* driverName);
// The same, then selects the Direct3D device of that name; false when either is missing (a
// missing device is found out after the driver was selected and logged).
bool SelectDisplayDriver3D(const char* driverName, const char* deviceName);
