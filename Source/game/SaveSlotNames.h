#pragma once
// The names of a save folder's slots: which files belong to a slot, and the first slot number
// that no file of the folder uses.
//
//   isFileOfSaveSlot("3-World-Trevinor-Height.cache", "3")   // true
//   findFreeSaveSlot(disk, "Saves")                           // "2" when only slot 1 has files
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"

// Whether file (a name in the save folder) belongs to the slot: the slot's name followed by "."
// or "-".
bool isFileOfSaveSlot(const kj::String& file, const kj::String& slot);

// The lowest number k from 1 on ("1", "2", ...) that no file of folder belongs to: no save file,
// cache, marker, backup, temporary or kept file, so a slot that a stopped save or slot change
// left with its marker and kept files only keeps its number. Higher numbers in use do not count.
kj::String findFreeSaveSlot(kj::FileSystem& disk, const char* folder);
