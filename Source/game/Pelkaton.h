#pragma once
// Pelkaton: the game's application object. So far it is what lets the program run its frame
// loop: creating it mounts the data archive and reads the entity templates of
// kEntityTemplateFiles from it (loadEntityTemplates; failures pass on as exceptions); the frame
// rate is 60 and frames draw nothing.
#include "engine/app/Application.h"
#include "engine/app/Shell.h"
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/io/FileSystem.h"

// Every entity template file the game ships in data/Entities/, in load order: a template comes
// after the files of the templates it builds on. Each template name is given in one file only.
inline constexpr const char* kEntityTemplateFiles[] = {
    "Entities/Sounds.txt",     "Entities/Objects.txt",     "Entities/Buildings.txt",
    "Entities/Quests.txt",     "Entities/Creatures.txt",   "Entities/Player.txt",
    "Entities/Items.txt",      "Entities/Wildlife.txt",    "Entities/Environment.txt",
    "Entities/Places.txt",     "Entities/Hud.txt",         "Entities/Dialogues.txt",
    "Entities/Encounters.txt",
};

// Reads the files of kEntityTemplateFiles that data holds into one library (fileCount, when given,
// gets how many). First registers the empty start-up textures that components look up when they
// are made and the parsers of resource names (a texture, model or sound not yet loaded gives a
// handle to nothing). Throws kj::ParseError, with the file and line, for a malformed file.
kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates(kj::FileSystem& data, int32_t* fileCount);

class Pelkaton : public kj::Application {
public:
    // Copies the paths into the configuration's two directories.
    static kj::AutoPtr<kj::Application> create(const ApplicationPaths& paths);
    ~Pelkaton() override;

    bool isVSyncEnabled() override;
    int32_t getTargetFrameRate() override { return 60; }
    void getDisplayMode(int32_t& width, int32_t& height, int32_t& rateNumerator, int32_t& rateDenominator) override;
    void update(float) override {}
    void render(float) override {}
    void onResize(int32_t width, int32_t height) override;
    void onFocusChanged(bool) override {}
    void setSuspended(bool) override {}
    void onReserved() override {}

private:
    Pelkaton() = default;

    kj::AutoPtr<kj::EntityTemplateLibrary> m_templates;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
