#pragma once
// Pelkaton: the game's application object. So far it is what lets the program run its frame
// loop: creating it mounts the data archive and reads the world's entity templates from it
// (failures pass on as exceptions); the frame rate is 60 and frames draw nothing.
#include "engine/app/Application.h"
#include "engine/app/Shell.h"
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTemplate.h"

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
