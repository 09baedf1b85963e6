#pragma once
// Repairs the saves whose writing was stopped (a crash, a power loss, a killed process): for
// every recovery marker "Saves/*.recover", in name order, the save is left as the old one or the
// new one whole, as far as the save got (SavePhase), and the leftovers and the marker go.
// A marker that cannot be read, fails its check or names files other than its own save's, is
// logged and left alone, and so is the slot change of its save; so is a marker written without
// the check whose phase the files on disk disagree with (findPhaseDisagreement). Then every slot change
// "Saves/*.slot" is committed or rolled back (session/SaveSlot.h). Never throws.
#include "engine/core/Array.h"
#include "engine/core/String.h"

class SavePaths;

void recoverInterruptedSaves();
// The same for the markers in directory.
void recoverInterruptedSaves(const char* directory);

// Reads the recovery marker at markerPath as recovery does, every name rebuilt from the marker's
// own; false (logged) when it cannot be read, fails its check, names files of another save or,
// written without the check, has a phase the files disagree with.
bool readSaveRecoveryMarker(const kj::String& markerPath, kj::Array<SavePaths>& paths);
