#pragma once
// The text a failed world shows the player and the log:
//
//   <<  3  >>
//
//   WORLD "World-Trevinor" FAILED:
//   Entrance "Gate" not found
//
// The frame holds the last component of the save path; the world piece is left out for an
// empty world name.
#include "engine/core/String.h"

kj::String formatWorldFailure(const kj::String& header, const kj::String& worldName, const char* message);
kj::String formatWorldFailure(const kj::String& header, const kj::String& worldName, const kj::String& message);
