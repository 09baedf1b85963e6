#pragma once
// The player's keys for a test that plays the installed world: each action bound to its key, the
// configuration installed for the process as the game installs it at start-up (it takes a copy),
// and the models the build makes, so that the player gets the figure's box as in the game.
#include "game/GameConfig.h"
#include "game/GameShell.h"

#include "support/GameModelsSupport.h"

#include <initializer_list>
#include <utility>

namespace kjtest {

inline void installPlayerControls(GameConfig& config,
                                  std::initializer_list<std::pair<InputConfigAction, kj::KeyCode>> keys)
{
    for (const auto& [action, code] : keys) {
        InputConfigEntry entry;
        entry.action = action;
        entry.keyboard = code;
        config.inputConfig.append(entry);
    }
    installGameConfig(new GameConfig(config));
    registerGameModels();
}

} // namespace kjtest
