#pragma once
// Reading the story generator's files: the story files (StoryGenerator blocks, several adding to
// one generator) and the clue file (one ClueSet block). Both check what the text format cannot:
// a form's ranges must not end below their start, and every clue line must parse, so that a
// generator or clue set that was read never fails while characters are made.
//
//   readStoryFile(story, "Config/Story.txt", fileSystem);  // throws kj::ParseError, kj::IOException
//   readClueFile(clues, "Config/Clues.txt", fileSystem);
//
// Errors are kj::ParseErrors that name the file and the line ("Parse error in %s:%d: ...").
#include "engine/io/FileSystem.h"

class ClueSet;
class StoryGenerator;

void readStoryText(StoryGenerator& generator, const char* sourceName, const char* text);
void readStoryFile(StoryGenerator& generator, const char* path, kj::FileSystem* fileSystem);

void readClueText(ClueSet& clues, const char* sourceName, const char* text);
void readClueFile(ClueSet& clues, const char* path, kj::FileSystem* fileSystem);
