#pragma once
// Files written whole or not at all: every file the game keeps for the player (saves, caches,
// configuration) goes through here. The bytes go to "<path>.write" beside the file, are flushed
// to the disk, and that file is renamed over the path, which the system does in one step; then
// the folder is flushed so the rename survives a power loss. A reader, or the next start after a
// crash or power loss, finds the old file or the new one whole, never a mix or a truncated file.
// A failed write removes "<path>.write" and leaves the old file as it was.
//
//     kj::String error;
//     if (!kj::writeFileWhole("Saves/3.sav", bytes.data(), bytes.size(), &error))
//         print_message("%s\n", error.cStr());
#include "engine/core/String.h"
#include "engine/io/Stream.h"

#include <cstddef>
#include <cstdint>

namespace kj {

// The name the bytes are written to before they take the path's place.
String getWholeFileWritePath(const char* path);

// Writes size bytes as the whole content of path, creating its directory (one level) when it is
// missing. False on failure, with the reason in error when it is given: "unable to open file
// '%s'" naming "<path>.write" when it cannot be created, else "unable to write file '%s'" or
// "unable to replace file '%s'" naming the path, with the system's text. Once the new file has the name it counts as written: a folder
// that cannot be flushed afterwards is logged, not reported.
bool writeFileWhole(const char* path, const void* data, std::size_t size, String* error = nullptr) noexcept;

// The temporary file of a whole write while it is being written.
struct WholeFileTemporary {
    String path;
    String writePath;
    String directory;
    int file = -1;
};

// A stream form for writers that serialise through an OutStream: the bytes go to
// "<path>.write" as they are flushed, and close() puts the file in place as writeFileWhole does,
// throwing kj::IOException on failure. The constructor throws kj::IOException when the
// temporary file cannot be created. A stream destroyed without close() (a writer that threw
// halfway) removes its temporary file, so the old file stays.
class WholeFileOutStream : public OutStream {
public:
    explicit WholeFileOutStream(const char* path);
    ~WholeFileOutStream() override;

    const String& getName() const override { return m_temporary.path; }
    bool canSeek() const override { return true; }
    void close() override;
    bool writeAt(const void* source, int64_t position, int32_t count) override;

private:
    WholeFileTemporary m_temporary;
};

// The steps of a whole write in order, each reported once it is done. Bytes are written in
// blocks of kWholeFileBlockSize, one WroteBlock after each (the stream form reports none).
enum class WholeFileStep : int32_t {
    Created,         // "<path>.write" created, empty
    WroteBlock,      // one more block written to it
    Synced,          // its bytes flushed to the disk
    Closed,
    Renamed,         // it holds the path's name
    DirectorySynced, // the folder flushed
};
inline constexpr int32_t kWholeFileBlockSize = 262144;

// For tests that stop or fail a write at each step: the hook runs after every step, and a step
// before Renamed that it returns false for fails as if the system had refused it (from Renamed on
// the new file is in place and the result is ignored). nullptr removes the hook. Set it while no
// write runs.
using WholeFileStepHook = bool (*)(WholeFileStep step);
void setWholeFileStepHook(WholeFileStepHook hook) noexcept;

} // namespace kj
