#pragma once
// StateScreenMap: the map of the current world over the paused game ("SCREEN_MAP" of the menu
// description file). It works on a snapshot: when it is made it asks the world, through the
// screen callbacks, for the map contents (MapContents) and for two pictures of the frame the
// player left; when it is destroyed it hands the waypoint and a chosen teleport back
// (onMapClicked). It browses the map with the landmarks' labels ("Config/Map.txt"), or, made with
// a teleport group, offers the world's teleports of that group: a click on one, or X with the pad
// on the one nearest the map's centre, chooses it and closes the map.
//
//   context.setNextState(StateScreenMap::create(context, callbacks));        // the map key
//   context.setNextState(new StateScreenMap(context, callbacks, "Altar"));   // an altar
//
// A world without a map gives a screen that builds nothing, draws nothing and closes on its first
// update, handing nothing back. The screen description must hold "WORLD_MAP": building throws a
// kj::Exception naming what is missing (logged). Main thread only.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/reflection/Resource.h"
#include "session/MapContents.h"
#include "ui/MapConfig.h"
#include "ui/MapView.h"
#include "ui/StateScreen.h"

#include <cstdint>
#include <functional>

namespace kj {
class BatchBase;
class GeometryBase;
class IndexBufferBase;
class ResourceBufferBase;
class SubTexture2D;
class Texture2D;
class UniformBufferBase;
class VertexBufferBase;
} // namespace kj

class ScreenCamera;

class StateScreenMap : public StateScreen {
public:
    static constexpr const char* kScreenName = "SCREEN_MAP";
    static constexpr const char* kMapConfigFile = "Config/Map.txt";
    static constexpr const char* kMarkerAtlas = "CompressedAtlases/MapMarker-Albedo-Atlas";
    static constexpr const char* kMarkerEffect = "Render_MapMarkers";
    static constexpr int32_t kMarkerIndexCount = 12;

    struct Impl : public kj::GuiHierarchy {
        // The first four as on the inventory screen, whose tab switch serves both.
        StateScreenMap* owner = nullptr;
        ScreenWorldCallbacks worldCallbacks;
        int32_t screenTab = 1;
        float fade = 0.0f;
        kj::String teleportGroup; // empty: browsing
        kj::Hash<kj::String, kj::Array<MapLandmarkDesc>> landmarkDescs;
        kj::Handle<kj::SubTexture2D> worldSnapshot;
        kj::Handle<kj::SubTexture2D> backgroundSnapshot;
        kj::Handle<kj::SubTexture2D> mapImage;
        kj::Handle<kj::SubTexture2D> mapOverlay;
        kj::Array<MapMarkerVertex> markerVertices;
        kj::SharedPtr<kj::VertexBufferBase> markerCornerBuffer;
        kj::SharedPtr<kj::IndexBufferBase> markerIndexBuffer;
        kj::SharedPtr<kj::GeometryBase> markerGeometry;
        kj::SharedPtr<kj::VertexBufferBase> markerInstanceBuffer;
        kj::SharedPtr<kj::BatchBase> markerInstanceBatch;
        kj::SharedPtr<kj::UniformBufferBase> markerUniforms;
        kj::SharedPtr<kj::ResourceBufferBase> markerTextures;
        kj::Handle<kj::Texture2D> markerAtlas;
        MapView mapView;
        kj::AutoPtr<MapContents> mapContents; // null: the world has no map
        bool isRefused = false;               // the screen's description lacks a part: it does not open
        kj::ScreenDescription screenDescription;
        kj::Hash<kj::String, kj::GuiThemeDesc> menuThemes;
        kj::GuiImageRect* inventoryTabIcon = nullptr;
        kj::GuiImageRect* mapTabIcon = nullptr;
        MapTeleport* nearestTeleport = nullptr; // pad: the offered teleport nearest the centre
        MapTeleport* chosenTeleport = nullptr;

        bool onImage(const kj::String& name, kj::GuiImageRect* widget) override;
        bool onLabel(const kj::String& name, kj::GuiLabelRect* widget) override;
        bool onButton(const kj::String& name, kj::GuiButtonRect* widget, ButtonCallback& callback) override;
        // 0 the inventory screen, 1 this one (nothing happens); the owner fades out to the new
        // screen at once, without switchTo's guard.
        void switchScreenTab(int32_t tab);
    };

    // Makes the inventory screen of the tab switch; empty: the inventory tab does nothing.
    static std::function<State*(GameContext&, const ScreenWorldCallbacks&)>& inventoryScreenFactory();

    // A browsing map.
    static StateScreenMap* create(GameContext& context, const ScreenWorldCallbacks& callbacks);
    StateScreenMap(GameContext& context, const ScreenWorldCallbacks& callbacks, const kj::String& teleportGroup);
    // Hands the waypoint and the chosen teleport to the world (only when it had a map), then
    // releases the snapshots and map images.
    ~StateScreenMap() override;

    // Takes the world's waypoint and muffles the game's sounds.
    bool enter() override;
    void draw(float interpolation) override;
    bool showsWorld() override { return false; }
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    void updateScreen(float dt, float stateTime, float fade) override;

    Impl& impl() noexcept { return *m_impl; }
    // The icons' instance data for this frame and their one instanced draw through camera; gives
    // the position of the last player's icon inside the view (hasPlayer false when none).
    void drawIcons(const ScreenCamera& camera, kj::Vector2<float>& player, bool& hasPlayer);

private:
    void updateTeleportSelection(bool usingPad);
    void writeMarkerVertices(kj::Vector2<float>& playerPosition, bool& hasPlayer);
    void drawMarkers(const ScreenCamera& camera);
    void drawLabels(const kj::Vector2<float>& windowSize);

    kj::AutoPtr<Impl> m_impl;
};
