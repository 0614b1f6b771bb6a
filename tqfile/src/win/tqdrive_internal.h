// State shared by the logical and physical drive modules.
#pragma once

// The upper-cased SkipVol value ("" until read); read once per process.
const char* TQDriveSkipList();
bool TQDriveSkipped(char letter);
// The physical-scan flag (set at start and by TQResetDrives).
extern int gNeedsPScan;
void TQResetPDrives();
