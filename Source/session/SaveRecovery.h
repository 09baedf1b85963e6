#pragma once
// Repairs the saves whose writing was stopped (a crash, a power loss, a killed process): for
// every recovery marker "Saves/*.recover", in name order, the save is left as the old one or the
// new one whole, as far as the save got (SavePhase), and the leftovers and the marker go.
// A marker that cannot be read, or that names files other than its own save's, is logged and
// left alone. Then every slot change "Saves/*.slot" is committed or rolled back
// (session/SaveSlot.h). Never throws.
void recoverInterruptedSaves();
// The same for the markers in directory.
void recoverInterruptedSaves(const char* directory);
