/*
 * Decides by file names alone which save slots are taken; no file is opened.
 */
#include "game/SaveSlotNames.h"

#include "engine/core/Array.h"

#include <cstdint>

bool isFileOfSaveSlot(const kj::String& file, const kj::String& slot)
{
    // The file name must be strictly longer than the slot's, so that the index below is in range.
    if (slot.isEmpty() || file.length() <= slot.length() || !file.startsWith(slot.cStr()))
        return false;
    // Keeps "12-World" out of slot "1": the character after the prefix is "2".
    const char next = file[slot.length()];
    return next == '.' || next == '-';
}

kj::String findFreeSaveSlot(kj::FileSystem& disk, const char* folder)
{
    // A folder not made yet holds no slot.
    kj::Array<kj::String> names;
    if (disk.exists(folder))
        names = disk.listFiles(folder, false);
    // The listing holds the slots' save files too.
    for (int32_t k = 1;; ++k) {
        const kj::String slot = kj::String::format("%d", k);
        bool isUsed = false;
        for (int32_t i = 0; i < names.count() && !isUsed; ++i)
            isUsed = isFileOfSaveSlot(names[i], slot);
        if (!isUsed)
            return slot;
    }
}
